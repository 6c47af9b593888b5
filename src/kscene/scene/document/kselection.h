// The scene document's selection: the selected nodes (not owned), the
// notifications views follow and the "Invert Selection" action.
#pragma once

#include <QtCore/QObject>

#include <memory>
#include <vector>

class KNode;
class QAction;

class KSelection : public QObject {
    Q_OBJECT
public:
    // selectNodes flags.
    enum SelectFlag : int {
        EmitSelected = 1,
        Replace = 2,
    };

    KSelection();
    ~KSelection() override;

    const std::vector<KNode *> &nodes() const { return m_nodes; }

    // Moves the node to the end (it becomes the last selected); null does
    // nothing.
    void selectNode(KNode *node, bool emitSelected);
    // Replace keeps the caller's order and duplicates; an add sorts the
    // whole list by address and drops duplicates.
    void selectNodes(const std::vector<KNode *> &nodes, int flags);
    void toggleNode(KNode *node);
    void deselectNode(KNode *node);

    bool contains(const KNode *node) const;
    bool containsNodeOrAncestor(const KNode *node) const;
    // A group, model set or part is selected.
    bool hasGroupOrPart() const;

    // Nested; a selection gesture in progress.
    void beginSelecting();
    void endSelecting();
    bool isSelecting() const { return m_selecting > 0; }

    // Created on first request, owned by the selection.
    QAction *invertSelectionAction();
    // Every other visible-tree node of the active model sets: parts and
    // non-root groups that are neither selected nor ancestors of a
    // selected node, in visit order.
    std::vector<KNode *> invertedSelection() const;

signals:
    void nodesSelected(std::vector<KNode *> nodes);
    void selectionUpdated();

public slots:
    void clear(bool emit_signal);
    void clear();

private:
    std::vector<KNode *> m_nodes;
    std::unique_ptr<QAction> m_invertAction;
    int m_selecting = 0;
};
