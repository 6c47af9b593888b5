/*
 * Builds a variant tree from the reader's callbacks and hands the finished root to the caller. The
 * stack m_open decides where a value goes: attach() gives it to the innermost open container, and
 * an object or list added this way becomes the innermost one itself until close() pops it. A key
 * waits in m_pendingKey until the next value attached to an object takes it.
 */
#include "kscene/bop/boptreebuild.h"

namespace bop {

void TreeBuild::beginObject(uint8_t kind, const std::string &typeName)
{
    auto object = std::make_unique<Object>(kind, typeName);
    if (m_root) {
        attach(std::move(object));
        return;
    }
    // The root has no parent to go through attach(), so it is put on the stack by hand.
    m_root = std::move(object);
    m_open.push_back(m_root.get());
}

void TreeBuild::value(uint8_t type, DataBlock &block)
{
    if (type == StringType) {
        auto string = std::make_unique<VariantString>();
        if (block.readInto(string->value()))
            attach(std::move(string));
        return;
    }
    visitElementType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        Storage<T> v{};
        if (block.length == sizeof v && block.read(&v))
            attach(std::make_unique<VariantValue<T>>(v));
    });
}

void TreeBuild::array(uint8_t type, DataBlock &block)
{
    visitElementType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        std::vector<Storage<T>> data;
        if (block.readInto(data))
            attach(std::make_unique<VariantArray<T>>(std::move(data)));
    });
}

void TreeBuild::attach(VariantPtr value)
{
    // Only a broken document can send values once the root has closed.
    if (m_open.empty())
        return;
    // The raw pointer must be taken before the moves below, which leave `value` empty.
    Variant *added = value.get();
    Variant *container = m_open.back();
    if (Object *object = container->asObject()) {
        object->addField(std::move(m_pendingKey), std::move(value));
        m_pendingKey.clear();
    } else {
        // The cast holds because nothing but objects and lists is ever pushed on m_open.
        static_cast<List *>(container)->append(std::move(value));
    }
    if (added->valueType == ObjectType || added->valueType == ListType)
        m_open.push_back(added);
}

void TreeBuild::close()
{
    if (!m_open.empty())
        m_open.pop_back();
}

std::unique_ptr<Object> TreeBuild::takeRoot()
{
    // The stack points into the tree, which the caller is about to own.
    m_open.clear();
    return std::move(m_root);
}

std::unique_ptr<Object> parse(std::istream &stream, std::string *errors)
{
    TreeBuild builder;
    Reader reader(stream, builder);
    if (reader.document())
        return builder.takeRoot();
    if (errors)
        *errors = builder.errorText();
    return nullptr;
}

} // namespace bop
