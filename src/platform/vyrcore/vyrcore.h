// Library-wide operations of the core library.
#pragma once

namespace vyr::vyrcore {

// Releases what the library keeps for the process (cached icons); called
// when the application object ends, while Qt's GUI classes still work.
void clearResources();

} // namespace vyr::vyrcore
