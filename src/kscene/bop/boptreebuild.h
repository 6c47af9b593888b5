// The observer that turns a bop document into a variant tree, and parse().
#pragma once

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kscene/bop/bopreader.h"
#include "kscene/bop/bopvariant.h"

namespace bop {

class TreeBuild : public AbstractObserver {
public:
    TreeBuild() = default;
    ~TreeBuild() override = default;

    std::ostream &error() override { return m_error; }
    void beginObject(uint8_t kind, const std::string &typeName) override;
    void endObject() override { close(); }
    void key(const std::string &key) override { m_pendingKey = key; }
    void value(uint8_t type, DataBlock &block) override;
    void array(uint8_t type, DataBlock &block) override;
    void beginList() override { attach(std::make_unique<List>()); }
    void endList() override { close(); }

    // The root without handing it over; none before the first object.
    Object *root() const { return m_root.get(); }
    std::unique_ptr<Object> takeRoot();
    std::string errorText() const { return m_error.str(); }

private:
    void attach(VariantPtr value);
    void close();

    std::unique_ptr<Object> m_root;
    std::vector<Variant *> m_open; // innermost last; owned by their parents
    std::string m_pendingKey;
    std::ostringstream m_error;
};

// Reads one document from the stream's position: the root object, or none
// when anything was wrong (the reader's messages then go to `errors` when
// given).
std::unique_ptr<Object> parse(std::istream &stream, std::string *errors = nullptr);

} // namespace bop
