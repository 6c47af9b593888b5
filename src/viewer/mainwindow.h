#pragma once
// The top-level window around the real-time view.
#include <QtCore/QString>
#include <QtWidgets/QMainWindow>

namespace viewer {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString &fileName = QString(), const QString &password = QString(),
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // The complete base name of the package on show; empty before the first load.
    QString sceneName() const { return m_sceneName; }

public slots:
    void openBundle(const QString &filePath);

private:
    QString m_sceneName;
};

} // namespace viewer
