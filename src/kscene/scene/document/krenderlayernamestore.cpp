/*
 * Keeps UTF-8 name copies alive in numbered generations under one mutex: add appends a generation
 * and hands out pointers into it, and applied drops those before the given number.
 */
#include "kscene/scene/document/krenderlayernamestore.h"

std::shared_ptr<KRenderLayerNameStore> KRenderLayerNameStore::instance()
{
    static const std::shared_ptr<KRenderLayerNameStore> store = std::make_shared<KRenderLayerNameStore>();
    return store;
}

KRenderLayerNameStore::Handout KRenderLayerNameStore::add(const QStringList &names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Generation g;
    g.number = m_next++;
    for (const QString &name : names)
        g.copies.push_back(name.toUtf8());
    for (const QByteArray &copy : g.copies)
        g.pointers.push_back(copy.constData());
    // Moving the generation hands over its vectors' buffers, so the pointers gathered above stay
    // valid.
    m_generations.push_back(std::move(g));
    const Generation &kept = m_generations.back();
    return {kept.number, kept.pointers.empty() ? nullptr : kept.pointers.data(), uint64_t(kept.pointers.size())};
}

void KRenderLayerNameStore::applied(uint64_t generation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With 1, 2 and 3 kept, applied(3) drops 1 and 2; 3 itself stays, being in use.
    while (!m_generations.empty() && m_generations.front().number < generation)
        m_generations.pop_front();
}

size_t KRenderLayerNameStore::kept() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generations.size();
}
