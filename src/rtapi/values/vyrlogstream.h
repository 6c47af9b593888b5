// A text stream whose collected text goes to the render library's messages
// as one message when the stream ends, so that a multi-line dump is not
// interleaved with other threads' messages.
#pragma once

#include <ostream>
#include <sstream>

#include "vyrrender/core/vyrrender.h"

namespace vyr {

class LogStream : public std::ostream {
public:
    // Critical level, as the diagnostic dumps use it.
    LogStream();
    explicit LogStream(vyrMessageLevel level);
    LogStream(const LogStream &) = delete;
    LogStream &operator=(const LogStream &) = delete;
    // Appends "\n" and sends the whole text once.
    ~LogStream() override;

    vyrMessageLevel level() const { return m_level; }
    // What has been collected so far.
    std::string text() const { return m_buffer.str(); }

private:
    std::stringbuf m_buffer;
    vyrMessageLevel m_level;
};

} // namespace vyr
