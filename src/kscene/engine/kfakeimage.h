// A placeholder image loader: stands in for images of file types the
// program cannot read, with a small flat image and a warning.
#pragma once

#include "vyrrender/images/vyrimageloader.h"

class KFakeImage : public vyrImage_io {
public:
    static constexpr int32_t kSide = 16;
    static constexpr uint8_t kValue = 1;

    vyrByte_image *read() override;
    vyrByte_image *load(const char *file_name) override;
};
