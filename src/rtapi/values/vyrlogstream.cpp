#include "rtapi/values/vyrlogstream.h"

#include <locale>

namespace vyr {

LogStream::LogStream() : LogStream(VYR_MSG_CRITICAL) {}

LogStream::LogStream(vyrMessageLevel level) : std::ostream(nullptr), m_level(level)
{
    rdbuf(&m_buffer);
    // Messages read the same whatever the program's locale.
    imbue(std::locale::classic());
}

LogStream::~LogStream()
{
    flush();
    const std::string message = m_buffer.str() + "\n";
    // The text is data, never a format.
    vyr_message_text(m_level, message.c_str());
}

} // namespace vyr
