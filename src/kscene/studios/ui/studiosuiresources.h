// The pictures of the studio views live in the library's own resources;
// a static library has to register them before the first use.
#pragma once

namespace studios {

void initStudiosUiResources();

} // namespace studios
