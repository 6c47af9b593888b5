// The about window: the about picture with the program's version and a
// button to the product's web page; a click anywhere else closes it.
#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

class QLabel;

namespace viewer {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // The reference only places the window; the dialog has no parent.
    explicit AboutDialog(QWidget *reference);

    static constexpr const char *kHomepage = "https://www.tovrin.com/solvane-viewer";
    // The picture for a device pixel ratio: "@2x" above 1.
    static QString pictureFor(qreal devicePixelRatio);
    // The ratio the picture was last loaded for; 0 before the first paint.
    qreal loadedRatio() const { return m_ratio; }
    const QPixmap &picture() const { return m_picture; }
    QLabel *versionLabel() const { return m_version; }

public slots:
    void openHomepage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    qreal m_ratio = 0;
    QLabel *m_version = nullptr;
};

} // namespace viewer
