// The path tracer's reader of multi-layer specifications: the stack of a
// specification's text, and the text of a locked one deciphered with the
// key the environment configures.
#pragma once

namespace vyr {

// Installs the reader in the render library, once for the process.
void installTracerMultiLayerReader();

} // namespace vyr
