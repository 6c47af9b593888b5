// Calls that run a shader's own operations or change how the library holds
// shader data between frames.
#pragma once

#include <cstdint>

struct vyrScene;
struct vyrShader;

// The shader lets go of what it prepared for rendering; the next frame
// prepares it again.
void vyr_call_exit_shader(vyrScene *scene, vyrShader *shader);
// The same for every shader whose result depends on object positions (none
// of the built-in ones does).
void vyr_call_exit_shaders_position_dependent(vyrScene *scene);
// While on, images freed by shader exits are kept (`keep`) or dropped.
void vyr_image_free_mode(bool on, bool keep);
// Copies the values of same-named parameters of the same type from `from`
// (texts duplicated; pointers, shaders and arrays left alone). Returns the
// number copied.
int vyr_shader_copy_settings(vyrShader *to, const vyrShader *from);
// Evaluates the scene's animations at `time` (seconds; `mode` is the
// caller's selection of what moves). Stores the time in the scene options and,
// when the scene has animations, marks the samplers changed.
void vyr_animation_eval(vyrScene *scene, float time, int32_t mode);
