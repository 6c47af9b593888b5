// The pictures of the property pages live in the library's own resources,
// which a static library registers before the first use; the same call
// installs the generic page as the node types' default page.
#pragma once

namespace vyrMaterialGraph {

// Registers the resources once.
void initMaterialGraphUiResources();
// Resources, and the generic page installed for every node type without
// a page of its own. Hosts call it once before showing pages.
void initMaterialGraphPages();

} // namespace vyrMaterialGraph
