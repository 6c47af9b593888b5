// A label that shows its pixmap scaled to fit its size with the aspect
// ratio kept; rescalePixmap fits it again after a resize.
#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

class KAspectRatioLabel : public QLabel {
    Q_OBJECT
public:
    explicit KAspectRatioLabel(QWidget *parent = nullptr);

    // The pixmap as given; a null one clears the label.
    void setPixmap(const QPixmap &pixmap);
    QPixmap originalPixmap() const { return m_original; }
    void rescalePixmap();

    QSize sizeHint() const override;

private:
    QPixmap m_original;
};
