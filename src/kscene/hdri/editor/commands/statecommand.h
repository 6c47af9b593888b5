// The undo command of one property of a shared object: the object, the
// value before and the value after. Each property adds a small traits
// class, as a rule declared inside the setter that builds the command:
//
//   struct Gain : vyr::MergingStateTraits<float> {
//       static KCommandId id() { return 84; }
//       static QString text() { return KUndoCommand::tr("Environment Brightness"); }
//       static float get(const Environment &e) { return e.mapGain(); }
//       static void set(const float &v, Environment &e) { e.setMapGain(v); }
//   };
//
// The command shares the object, so undo still reaches an object that has
// left the document since.
#pragma once

#include <cmath>
#include <memory>
#include <utility>

#include "vyrcore/kundocommand.h"

namespace vyr {

template <class V>
struct StateTraits {
    using Value = V;
    static bool merges() { return false; }
    // Whether a command whose new value is `own` may take in a later one.
    static bool absorbs(const Value &) { return true; }
};

// A property that is dragged: consecutive edits of one object are one step.
template <class V>
struct MergingStateTraits : StateTraits<V> {
    static bool merges() { return true; }
};

template <class Ptr, class Traits>
class StateCommand : public KUndoCommand {
public:
    using Value = typename Traits::Value;

    // Reads the old value now; changes nothing before the first redo.
    StateCommand(Ptr target, Value newValue)
        : KUndoCommand(Traits::id(), Traits::text()), m_target(std::move(target)), m_old(Traits::get(*m_target)),
          m_new(std::move(newValue))
    {
    }

    bool undo() override
    {
        Traits::set(m_old, *m_target);
        return true;
    }
    bool redo() override
    {
        Traits::set(m_new, *m_target);
        return true;
    }
    bool hasRedo() const override { return true; }
    bool mergeWith(const KUndoCommand *other) override
    {
        if (!Traits::merges() || !other || other->id() != id() || !Traits::absorbs(m_new))
            return false;
        const auto *later = dynamic_cast<const StateCommand *>(other);
        if (!later || later->m_target.get() != m_target.get())
            return false;
        m_new = later->m_new;
        return true;
    }

    const Ptr &target() const { return m_target; }
    const Value &oldValue() const { return m_old; }
    const Value &newValue() const { return m_new; }

private:
    Ptr m_target;
    Value m_old;
    Value m_new;
};

template <class Traits, class Ptr>
StateCommand<Ptr, Traits> *newStateCommand(Ptr target, typename Traits::Value value)
{
    return new StateCommand<Ptr, Traits>(std::move(target), std::move(value));
}

// Edits take only finite numbers: a NaN or an infinity written into a
// document would spread into every painting and every file it is saved to.
inline bool allFinite() { return true; }
template <class... Rest>
bool allFinite(float first, Rest... rest)
{
    return std::isfinite(first) && allFinite(rest...);
}

} // namespace vyr
