// Calls that run a shader's own operations or change how the library holds
// shader data between frames.
#pragma once

#include <cstdint>

struct vyrScene;
struct vyrShader;

// The shader lets go of what it prepared for rendering; the next frame
// prepares it again.
void vyr_call_exit_shader(vyrScene *scene, vyrShader *shader);
// The same for a shader of a material's surface: only the materials are
// prepared again.
void vyr_call_exit_material_shader(vyrScene *scene, vyrShader *shader);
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

// The program's evaluator of the scene's animations, run by
// vyr_animation_eval with the time and the mode as its flags.
struct vyrAnimation_evaluator {
    virtual ~vyrAnimation_evaluator() = default;
    virtual bool evaluate(vyrScene *scene, float time, uint32_t flags) = 0;
};
// The scene keeps the evaluator registered last and releases it with
// itself, or when another one is registered (destructor, then vyr_free: the
// evaluator is built in vyr_malloc memory). Register while no render thread
// evaluates. False for a null scene (the evaluator stays the caller's).
bool vyr_register_animation_evaluator(vyrScene *scene, vyrAnimation_evaluator *evaluator);
vyrAnimation_evaluator *vyr_animation_evaluator_get(vyrScene *scene);
// Destroys and frees an evaluator built in vyr_malloc memory; null is ignored.
void vyr_animation_evaluator_release(vyrAnimation_evaluator *evaluator);
