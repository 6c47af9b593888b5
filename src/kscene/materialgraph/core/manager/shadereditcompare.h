// Free functions on the engine's shader edits: whether two materials' shader
// trees are the same, a debug print of a tree into the engine's info log,
// a colour gradient in and out of four array parameters, and the resizing
// of an engine array.
#pragma once

#include <cstddef>
#include <cstdint>

struct vyrShader_edit;
struct vyrShader_edit_parm;
class KGradient;

namespace vyrMaterialGraph {

// Same shape, same shader types and equal values; the engine shader a
// shader-valued input points to is not compared, the tree behind it is.
bool shaderEditsEqual(const vyrShader_edit *a, const vyrShader_edit *b);
bool parameterEquals(const vyrShader_edit_parm &a, const vyrShader_edit_parm &b);

void printShaderEdit(const vyrShader_edit *edit, int indent);
void printShaderParameter(const vyrShader_edit_parm &parameter, int indent);

// Resizes an engine array entry to n elements of `bytes`; false when the
// engine could not provide the block.
bool resizeArray(vyrShader_edit_parm &p, uint32_t n, size_t bytes);
// Resizes a text array entry of an edit (which owns the element block and
// its texts) to n elements: kept ones carry over, new ones are null, the
// texts of dropped ones are freed. False, with count 0, when the engine
// could not provide the block.
bool resizeTextArray(vyrShader_edit_parm &p, uint32_t n);
// Element i of a text array entry takes a copy of the text, freeing the one
// it held; an element that already holds those bytes is kept. False beyond
// the count.
bool setTextElement(vyrShader_edit_parm &p, uint32_t i, const char *text);
// False (and the gradient untouched) when an array is empty.
bool gradientFromParameters(KGradient &gradient, const vyrShader_edit_parm &colors,
                            const vyrShader_edit_parm &locations, const vyrShader_edit_parm &slopesIn,
                            const vyrShader_edit_parm &slopesOut);
// False when it wrote nothing: a gradient without colour stops, or an
// array the engine could not allocate.
bool gradientToParameters(const KGradient &gradient, vyrShader_edit_parm &colors, vyrShader_edit_parm &locations,
                          vyrShader_edit_parm &slopesIn, vyrShader_edit_parm &slopesOut);

} // namespace vyrMaterialGraph
