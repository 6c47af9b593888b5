// Helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

#include "vyrrender/vyrrender.h"

namespace testsupport {

struct Message {
    vyrMessageLevel level;
    std::string text;
};

// Captures what the render library's message functions send while it lives,
// and restores the previous sink afterwards.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<Message> messages() const;
    std::vector<std::string> texts() const;
    // All captured texts joined, in order.
    std::string all() const;
    // Number of messages of the level whose text contains the fragment.
    int count(vyrMessageLevel level, const std::string &fragment = {}) const;
    bool contains(const std::string &fragment) const;
    void clear();

private:
    static void sink(vyrMessageLevel level, const char *text, void *user);
    struct State;
    State *m_state;
    vyrMessageSink m_previous;
    void *m_previousUser;
};

// A fresh folder, removed with everything in it when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Path of a file under tests/data.
std::string fixturePath(const std::string &name);
// The folder holding the program, its libraries and plug-ins.
std::string binaryDir();

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

} // namespace testsupport
