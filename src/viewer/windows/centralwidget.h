// The main window's central widget: the real-time view kept at the render
// aspect and centred, margins in the user's background colour, the
// presentation overlay over the view, and screenshots.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>

class KEngine;
class KOpenGLWidget;
class KPresentationModeWidget;
class OpenGL_Utility;
class QGraphicsView;
class QTimer;

class QMimeData;

namespace viewer {

class DropHandler;
class MainWindow;
class RealtimeScene;
class Scene;
class ViewerToolHost;

class CentralWidget : public QWidget {
    Q_OBJECT
public:
    // Writes the metadata sidecar of a screenshot (path, sidecar kind, the
    // document's engine host); false when it cannot be written.
    using MetadataWriter = std::function<bool(const std::string &path, int kind, KEngine *engine)>;

    CentralWidget(MainWindow *mainWindow, Scene *scene);
    ~CentralWidget() override;

    void createPresentationWidget();
    // The overlay of a newly loaded document, made once its first picture
    // is on screen (at once where no picture will come): its widgets would
    // otherwise be built and painted before that picture.
    void createPresentationWidgetAfterPicture();
    // Makes an overlay still waiting for the first picture now.
    void createPendingPresentationWidget();
    bool presentationWidgetPending() const { return m_presentationPending; }
    void deletePresentationWidget();
    bool hasPresentationWidget() const { return m_presentation != nullptr; }
    KPresentationModeWidget *presentationWidget() const { return m_presentation; }
    void enterPresentationMode();
    void leavePresentationMode();
    bool presentationMode() const { return m_presentationMode; }
    void storeLockedResolution();
    QSize lockedViewSize() const { return m_lockedViewSize; }

    void setViewActive(bool active) { m_viewActive = active; }

    RealtimeScene *realtimeScene() const { return m_realtimeScene; }
    // The editors' click modes on the real-time view.
    ViewerToolHost *toolHost() const { return m_toolHost; }
    QGraphicsView *view() const { return m_view; }
    KOpenGLWidget *glWidget() const { return m_glWidget; }

    // The view size for a widget of w x h: the resolution context's aspect
    // when it keeps one, else unchanged.
    QSize fitViewSize(int w, int h) const;
    // The view size the loading document will show at: while its own
    // resolution is unknown, at the aspect of the viewport hint, at which
    // the loader renders (unless the scene keeps its own).
    QSize loadingViewSize() const;
    // The same fit at the aspect of the locked resolution, always applied.
    QSize fitLockedViewSize(int w, int h) const;
    // The view's place inside a widget of `widget` size.
    static QPoint centredPosition(const QSize &widget, const QSize &view);

    // The next free "<scene>.<ext>" or "<scene>.<n>.<ext>" in the folder,
    // passing over names whose screenshot or metadata sidecar exists;
    // empty when none is left.
    QString nextScreenshotFileName(const QString &folder) const;
    QString promptScreenshotFileName();
    // False, with the reason shown, when the folder is not there and cannot be made.
    bool makeScreenshotFolder(const QString &folder);
    // The sidecar beside a screenshot: its complete base name with the
    // extension of the kind.
    static QString sidecarPath(const QString &screenshot, int kind);

    // The metadata writer, absent until the metadata subsystem provides one.
    static void setMetadataWriter(MetadataWriter writer);
    static bool hasMetadataWriter();

public slots:
    // True when an image was written.
    bool saveScreenshot();
    void setBackgroundColor(const QColor &color);
    void applyBackgroundColor();

signals:
    void requestFullscreenExit();
    void requestFullscreen();
    void requestOpenBundle(const QString &filePath);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QSize sizeHint() const override;

private:
    // Letterboxes and centres the view in the widget.
    void fitView();
    // One step of the GL work done while a document loads.
    void prepareGL();
    // The engine renders no pass that would only add to the image until the
    // first picture is on screen (or late).
    void holdAddedPasses();
    // The engine renders on: the first picture is on screen, or late.
    void releasePictureHold();
    // The image file a drag brings onto a product's material; empty when
    // it brings none or no document's materials can take one.
    QString droppedTexture(const QMimeData *data) const;
    // Asks which input of the material under the view point takes the file.
    void dropTexture(const QString &file, const QPoint &pos);
    bool writeScreenshot(const QString &fileName);
    bool saveScreenshotMetadata(const QString &fileName);
    void warn(const QString &text);
    // The overlay's side of the presentation mode.
    void applyPresentationMode();

    Scene *m_scene;
    MainWindow *m_mainWindow;
    std::unique_ptr<OpenGL_Utility> m_glContext;
    KOpenGLWidget *m_glWidget = nullptr;
    QGraphicsView *m_view = nullptr;
    RealtimeScene *m_realtimeScene = nullptr;
    ViewerToolHost *m_toolHost = nullptr;
    KPresentationModeWidget *m_presentation = nullptr;
    bool m_presentationMode = true;
    bool m_presentationPending = false;
    bool m_viewActive = true;
    std::unique_ptr<DropHandler> m_dropHandler;
    QSize m_lockedViewSize;
    bool m_preparing = false;
    // The engine is held while the document's first picture goes on screen:
    // from the load's end its added passes, or once the frame is styled all.
    enum class PictureHold { kNone, kAddedPasses, kAll };
    PictureHold m_pictureHold = PictureHold::kNone;
    QTimer *m_pictureHoldLimit = nullptr;
};

} // namespace viewer
