// UTF-8 copies of the render-layer names handed to the engine, which keeps
// pointers to them. Each call makes a new generation; older generations are
// released only once the render thread has taken up a newer one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

class KRenderLayerNameStore {
public:
    // The one store of the process.
    static std::shared_ptr<KRenderLayerNameStore> instance();

    // A new generation of copies; the pointer array stays valid until a
    // later generation has been applied.
    struct Handout {
        uint64_t generation = 0;
        const char *const *names = nullptr;
        uint64_t count = 0;
    };
    Handout add(const QStringList &names);
    // The render thread has the generation: every older one goes.
    void applied(uint64_t generation);
    // Generations still kept.
    size_t kept() const;

private:
    struct Generation {
        uint64_t number = 0;
        std::vector<QByteArray> copies;
        std::vector<const char *> pointers;
    };

    mutable std::mutex m_mutex;
    std::deque<Generation> m_generations;
    uint64_t m_next = 1;
};
