// Default bodies of the image sampler interface: a sampler that needs no
// preparation, renders whole images, hands out no frame blocks and answers
// no requests.
#include "vyrrender/render/vyrimagesampler.h"

vyrImage_sampler::~vyrImage_sampler() = default;

int32_t vyrImage_sampler::init(vyrScene *) { return 1; }

void vyrImage_sampler::exit(vyrScene *) {}

void vyrImage_sampler::set_region(int, int, int, int) {}

void vyrImage_sampler::skip_frame(bool) {}

void vyrImage_sampler::cancel_pass() {}

void vyrImage_sampler::mark_camera_changed() { mark_changed(); }

void vyrImage_sampler::mark_environment_changed() { mark_changed(); }

void vyrImage_sampler::mark_materials_changed() { mark_changed(); }
void vyrImage_sampler::mark_layout_changed() { mark_changed(); }

void vyrImage_sampler::prepare_frame(vyrScene *) {}

bool vyrImage_sampler::image_get(vyrImage_block *) { return false; }

bool vyrImage_sampler::query(int, void *, void *) { return false; }

bool vyrImage_sampler::frame_consume(bool) { return false; }
