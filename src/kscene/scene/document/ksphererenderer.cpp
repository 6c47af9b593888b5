#include "kscene/scene/document/ksphererenderer.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <mutex>
#include <utility>

#include "rtapi/api/vyrrt_api.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/core/vyrtsan.h"

namespace {

constexpr int kPassIntervalMs = 100;
constexpr int kBytesPerPixel = 4;

void registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<vyr::MaterialId>("vyr::MaterialId");
        qRegisterMetaType<KMaterialSpherePtr>("KMaterialSpherePtr");
    });
}

// The facade fills red, green, blue, coverage; ARGB32 in memory on a
// little-endian machine reads blue, green, red, alpha.
void toArgb32(std::vector<uint8_t> &pixels)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += kBytesPerPixel)
        std::swap(pixels[i], pixels[i + 2]);
}

} // namespace

QPixmap KMaterialSphere::pixmap() const
{
    if (!size.isValid() || pixels.size() < size_t(size.width()) * size_t(size.height()) * kBytesPerPixel)
        return QPixmap();
    const QImage image(pixels.data(), size.width(), size.height(), size.width() * kBytesPerPixel,
                       QImage::Format_ARGB32);
    return QPixmap::fromImage(image);
}

KSphereRenderWorker::KSphereRenderWorker(vyrRT_api *api, std::shared_ptr<std::mutex> passLock, QObject *parent)
    : QObject(parent), m_api(api), m_passLock(std::move(passLock))
{
}

void KSphereRenderWorker::requestPause(bool pause)
{
    std::lock_guard<std::mutex> lock(*m_passLock);
    vyr_tsan_acquire(this);
    ++m_requestsSeen;
    m_paused.store(pause);
}

void KSphereRenderWorker::addMaterial(vyr::MaterialId id)
{
    std::lock_guard<std::mutex> lock(*m_passLock);
    vyr_tsan_acquire(this);
    ++m_requestsSeen;
    m_queue.insert(id);
    // A new request earns a material its retries afresh.
    m_failures.remove(id);
    QThread::yieldCurrentThread();
}

bool KSphereRenderWorker::stopRequested() const
{
    return m_paused.load() || QThread::currentThread()->isInterruptionRequested();
}

vyr::MaterialId KSphereRenderWorker::takeNext()
{
    const auto first = m_queue.begin();
    const vyr::MaterialId id = *first;
    m_queue.erase(first);
    return id;
}

void KSphereRenderWorker::render()
{
    std::lock_guard<std::mutex> lock(*m_passLock);
    vyr_tsan_acquire(this);
    if (m_queue.isEmpty()) {
        reportQueueEmpty();
        QThread::yieldCurrentThread();
        return;
    }
    vyrScene *scene = m_api ? m_api->scene_get() : nullptr;
    if (!scene)
        return;
    vyr_vnote("Rendering %d material spheres\n", m_queue.size());

    // Failures wait for a later pass: taken again in this one they would
    // fail again at once, without end.
    QSet<vyr::MaterialId> failed;
    while (!m_queue.isEmpty() && !stopRequested()) {
        const vyr::MaterialId id = takeNext();
        const Outcome outcome = renderMaterial(scene, id);
        if (outcome == Outcome::Missing)
            failed.insert(id);
        if (outcome == Outcome::Refused) {
            // The preview is busy elsewhere (an image render): try the whole
            // queue again on a later tick.
            m_queue.insert(id);
            break;
        }
    }
    endPreview();
    finishPass(failed);
}

void KSphereRenderWorker::finishPass(const QSet<vyr::MaterialId> &failed)
{
    for (const vyr::MaterialId id : failed) {
        if (++m_failures[id] > kMaxRetries) {
            m_failures.remove(id);
            vyr_vnote("Material %d has missing sub-materials, no sphere rendered\n", int(id.value));
            continue;
        }
        m_queue.insert(id);
    }
    // Retries keep the pass timer ticking; a stopped pass lets it rest.
    if (m_queue.isEmpty() || stopRequested())
        reportQueueEmpty();
    QThread::yieldCurrentThread();
}

void KSphereRenderWorker::reportQueueEmpty()
{
    emit queueEmpty(m_requestsSeen);
}

KSphereRenderWorker::Outcome KSphereRenderWorker::renderMaterial(vyrScene *scene, vyr::MaterialId id)
{
    vyrMaterial *material = id.isValid() ? vyr_material_get(scene, uint32_t(id.value)) : nullptr;
    if (!material) {
        m_failures.remove(id);
        return Outcome::Rendered;
    }
    const Outcome outcome = (material->flags & VYR_MATERIAL_SUB) ? renderSubMaterials(scene, material)
                                                                 : renderSphere(material, vyr::MaterialId());
    if (outcome == Outcome::Rendered)
        m_failures.remove(id);
    return outcome;
}

KSphereRenderWorker::Outcome KSphereRenderWorker::renderSubMaterials(vyrScene *scene, vyrMaterial *material)
{
    if (!material->related)
        return Outcome::Missing;
    const vyr::MaterialId parentId(int32_t(material->id));
    // A copy: the list belongs to the scene, which the render thread may edit
    // between two spheres.
    const std::vector<uint32_t> subIds = *material->related;
    for (const uint32_t subId : subIds) {
        vyrMaterial *sub = vyr_material_get(scene, subId);
        if (!sub)
            return Outcome::Missing;
        const Outcome outcome = renderSphere(sub, parentId);
        if (outcome != Outcome::Rendered)
            return outcome;
    }
    return Outcome::Rendered;
}

KSphereRenderWorker::Outcome KSphereRenderWorker::renderSphere(vyrMaterial *material, vyr::MaterialId parentId)
{
    if (!beginPreview())
        return Outcome::Refused;
    auto sphere = KMaterialSpherePtr::create();
    sphere->materialId = vyr::MaterialId(int32_t(material->id));
    sphere->parentId = parentId;
    sphere->size = materialSphereSize;
    const uint32_t width = uint32_t(materialSphereSize.width()), height = uint32_t(materialSphereSize.height());
    sphere->pixels.resize(size_t(width) * height * kBytesPerPixel);
    m_api->material_sphere_render(material, width, height, sphere->pixels.data(), 0.f);
    toArgb32(sphere->pixels);
    emit sphereRendered(sphere);
    return Outcome::Rendered;
}

bool KSphereRenderWorker::beginPreview()
{
    if (!m_previewOpen)
        m_previewOpen = m_api->material_sphere_begin(materialSphereStyle);
    return m_previewOpen;
}

void KSphereRenderWorker::endPreview()
{
    if (!m_previewOpen)
        return;
    m_api->material_sphere_end();
    m_previewOpen = false;
}

KSphereRenderer::KSphereRenderer(vyrRT_api *api, QObject *parent)
    : QObject(parent), m_passLock(std::make_shared<std::mutex>()), m_outbox(std::make_shared<KSphereOutbox>()),
      m_thread(new QThread), m_timer(new QTimer(this)), m_worker(new KSphereRenderWorker(api, m_passLock))
{
    registerMetaTypes();
    m_thread->setObjectName(QStringLiteral("Material Sphere Render Thread"));
    m_worker->moveToThread(m_thread);
    m_outbox->front = this;
    // On the worker's thread: no sphere travels through Qt's event queue.
    const std::shared_ptr<KSphereOutbox> outbox = m_outbox;
    connect(
        m_worker, &KSphereRenderWorker::sphereRendered, m_worker,
        [outbox](const KMaterialSpherePtr &sphere) { post(*outbox, {sphere, 0}); }, Qt::DirectConnection);
    connect(
        m_worker, &KSphereRenderWorker::queueEmpty, m_worker,
        [outbox](quint64 requestsSeen) { post(*outbox, {KMaterialSpherePtr(), requestsSeen}); }, Qt::DirectConnection);
    m_thread->start(QThread::LowestPriority);

    m_timer->setInterval(kPassIntervalMs);
    connect(m_timer, &QTimer::timeout, m_worker, &KSphereRenderWorker::render);
    m_timer->start();
}

KSphereRenderer::~KSphereRenderer()
{
    {
        std::lock_guard<std::mutex> lock(m_outbox->mutex);
        m_outbox->front = nullptr;
    }
    m_timer->stop();
    m_thread->requestInterruption();
    m_thread->quit();
    if (m_thread->wait(kStopWaitMs)) {
        // The worker's last slot has returned; its thread is gone, so it is
        // deleted here.
        { std::lock_guard<std::mutex> lock(*m_passLock); }
        delete m_worker;
        delete m_thread;
        return;
    }
    // Deleting a running thread aborts the program; let both go when it ends.
    vyr_warning("Material sphere render thread did not stop in time\n");
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

void KSphereRenderer::post(KSphereOutbox &outbox, KSphereOutbox::Entry entry)
{
    std::lock_guard<std::mutex> lock(outbox.mutex);
    outbox.entries.push_back(std::move(entry));
    if (outbox.front && !outbox.posted) {
        outbox.posted = true;
        QMetaObject::invokeMethod(outbox.front, &KSphereRenderer::takeOutbox, Qt::QueuedConnection);
    }
}

void KSphereRenderer::takeOutbox()
{
    std::vector<KSphereOutbox::Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_outbox->mutex);
        entries.swap(m_outbox->entries);
        m_outbox->posted = false;
    }
    for (const KSphereOutbox::Entry &entry : entries) {
        if (entry.sphere)
            emit sphereRendered(entry.sphere);
        else
            onQueueEmpty(entry.requestsSeen);
    }
}

void KSphereRenderer::addMaterial(vyr::MaterialId id)
{
    ++m_requestsSent;
    vyr_tsan_release(m_worker);
    QMetaObject::invokeMethod(m_worker, "addMaterial", Qt::QueuedConnection, Q_ARG(vyr::MaterialId, id));
    startPasses();
}

void KSphereRenderer::setRunning(bool run)
{
    ++m_requestsSent;
    vyr_tsan_release(m_worker);
    QMetaObject::invokeMethod(m_worker, "requestPause", Qt::QueuedConnection, Q_ARG(bool, !run));
    if (run)
        startPasses();
    else
        m_timer->stop();
}

// Restarting a running timer would push its next tick away again, so a
// steady stream of requests would starve every pass.
void KSphereRenderer::startPasses()
{
    if (!m_timer->isActive())
        m_timer->start();
}

// The report is queued: requests sent after the worker made it have not been
// seen by that pass, and stopping now would strand them.
void KSphereRenderer::onQueueEmpty(quint64 requestsSeen)
{
    if (requestsSeen == m_requestsSent)
        m_timer->stop();
}
