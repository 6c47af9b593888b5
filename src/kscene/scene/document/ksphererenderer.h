// Material thumbnails: a worker on its own thread renders 128 x 128 preview
// spheres through the facade and hands them back as shared records.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QSize>
#include <QtGui/QPixmap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "rtapi/values/vyrids.h"

class vyrRT_api;
class QThread;
class QTimer;
struct vyrMaterial;
struct vyrScene;

namespace vyr {
inline uint qHash(MaterialId id, uint seed = 0) noexcept { return ::qHash(id.value, seed); }
} // namespace vyr

constexpr QSize materialSphereSize(128, 128);
// The engine's preview style the spheres are rendered in.
constexpr int32_t materialSphereStyle = 1;

// One rendered sphere; immutable once delivered.
struct KMaterialSphere {
    vyr::MaterialId materialId;
    // The multi-material this is a sub-material of; -1 for a plain material.
    vyr::MaterialId parentId;
    QSize size;
    // Rows top to bottom, laid out as QImage::Format_ARGB32 in memory.
    std::vector<uint8_t> pixels;

    QPixmap pixmap() const;
};

using KMaterialSpherePtr = QSharedPointer<KMaterialSphere>;

Q_DECLARE_METATYPE(vyr::MaterialId)
Q_DECLARE_METATYPE(KMaterialSpherePtr)

// Lives on the render thread and is reached only through queued calls, so
// its queue needs no lock.
class KSphereRenderWorker : public QObject {
    Q_OBJECT
public:
    // Passes a failing multi-material is retried in before it is dropped.
    static constexpr int kMaxRetries = 3;

    // `passLock` is held through each slot; the front takes it after joining
    // the thread, which orders everything the worker did before what the
    // front does next (Qt's own join is invisible to ThreadSanitizer).
    KSphereRenderWorker(vyrRT_api *api, std::shared_ptr<std::mutex> passLock, QObject *parent = nullptr);

signals:
    void sphereRendered(KMaterialSpherePtr sphere);
    // `requestsSeen`: how many requests (addMaterial, requestPause) the
    // worker had taken in when its queue ran empty. The count travels with
    // the report, so no other thread reads the worker, which its own thread
    // deletes.
    void queueEmpty(quint64 requestsSeen);

public slots:
    void requestPause(bool pause);
    void addMaterial(vyr::MaterialId id);
    void render();

private:
    enum class Outcome { Rendered, Missing, Refused };

    bool stopRequested() const;
    vyr::MaterialId takeNext();
    Outcome renderMaterial(vyrScene *scene, vyr::MaterialId id);
    Outcome renderSphere(vyrMaterial *material, vyr::MaterialId parentId);
    Outcome renderSubMaterials(vyrScene *scene, vyrMaterial *material);
    bool beginPreview();
    void endPreview();
    void finishPass(const QSet<vyr::MaterialId> &failed);
    void reportQueueEmpty();

    vyrRT_api *m_api;
    std::shared_ptr<std::mutex> m_passLock;
    QSet<vyr::MaterialId> m_queue;
    // Failed passes of each multi-material that is waiting for a retry.
    QHash<vyr::MaterialId, int> m_failures;
    std::atomic<bool> m_paused{false};
    bool m_previewOpen = false;
    quint64 m_requestsSeen = 0;
};

class KSphereRenderer;

// What the worker hands to the front, in the order made: spheres, and queue
// reports (a null sphere with the worker's request count). Taken under the
// mutex, so the spheres' contents are ordered for every observer.
struct KSphereOutbox {
    struct Entry {
        KMaterialSpherePtr sphere;
        quint64 requestsSeen = 0;
    };
    std::mutex mutex;
    // Null once the front is going: nothing is posted to it any more.
    KSphereRenderer *front = nullptr;
    std::vector<Entry> entries;
    bool posted = false;
};

// GUI-side front of the worker: requests go out as queued calls, spheres come
// back through the outbox, which a queued call tells the front to empty.
class KSphereRenderer : public QObject {
    Q_OBJECT
public:
    // How long destruction waits for the worker to finish its sphere.
    static constexpr unsigned long kStopWaitMs = 30000;

    explicit KSphereRenderer(vyrRT_api *api, QObject *parent = nullptr);
    ~KSphereRenderer() override;

    void addMaterial(vyr::MaterialId id);
    void setRunning(bool run);
    // For observers that need the worker's own signals, on its thread.
    const KSphereRenderWorker *worker() const { return m_worker; }

signals:
    void sphereRendered(KMaterialSpherePtr sphere);

private:
    static void post(KSphereOutbox &outbox, KSphereOutbox::Entry entry);
    void takeOutbox();
    void startPasses();
    void onQueueEmpty(quint64 requestsSeen);

    std::shared_ptr<std::mutex> m_passLock;
    std::shared_ptr<KSphereOutbox> m_outbox;
    QThread *m_thread;
    QTimer *m_timer;
    KSphereRenderWorker *m_worker;
    // Requests sent to the worker; GUI thread only.
    quint64 m_requestsSent = 0;
};
