// One use of the texture-mapping tool on one mapping: it runs until it is
// finished, as accepted or as cancelled, and then announces done() once.
// The mappings make them (KMapping::createMoveController); the material
// manager starts, finishes and deletes them.
#pragma once

#include <QtCore/QObject>

namespace vyrMaterialGraph {

class KMoveController : public QObject {
    Q_OBJECT
public:
    explicit KMoveController(QObject *parent = nullptr);
    ~KMoveController() override;

    bool isFinished() const { return m_finished; }
    // Ends the controller as accepted or cancelled; nothing once finished.
    void finish(bool accepted);

signals:
    void done();

protected:
    // What the mapping keeps or takes back; called once, before done().
    virtual void end(bool accepted) {}

private:
    bool m_finished = false;
};

} // namespace vyrMaterialGraph
