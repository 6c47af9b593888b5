// Test-only remote control of the running program, for end-to-end tests
// that start the real program as a process. It is off unless the
// environment variable SOLVANE_VIEWER_TEST_SCRIPT names a script file; it
// reads only that file, listens on nothing, and writes its report next to
// it ("<script>.out"). Every message box is answered with its default (or
// first) button and written to the report instead of waiting for a user.
//
// The script holds one command per line; words are separated by spaces,
// "#" starts a comment. Waits end with "timeout <line>" in the report and
// the program quits with exit code 3.
//
//   wait-page N SECONDS       the welcome window shows page N (0 open,
//                             1 password, 2 progress)
//   wait-shown SECONDS        the main window shows a loaded scene
//   wait-box SECONDS          one more message box was answered
//   wait-frames N SECONDS     N more real-time frames were painted in the view
//   page                      reports "page N error=<password page error>"
//   camera                    reports "camera px py pz dx dy dz"
//   env-rotation DEGREES      turns the current environment through its
//                             controller, one step on the scene's undo
//                             stack; reports the stored value
//   env-brightness GAIN       sets the current environment's brightness the
//                             same way; reports "env-brightness NEW from OLD"
//   env-backplate PATH ADJUST shows the image PATH behind the scene the same
//                             way, taking the brightness and gamma when
//                             ADJUST is 1; reports "env-backplate ADJUST"
//   grab PATH                 saves what the screen shows of the view as a PNG
//   frame PATH                saves the styled frame, before overlays, as a PNG
//   drag X0 Y0 X1 Y1          a left-button drag in the view, coordinates
//                             as fractions of its size, in ten moves
//   press X Y / move X Y / release X Y
//                             the left button's parts of a drag, one at a time
//   handle N PART             reports "handle N PART FX FY": where PART
//                             (centre; x, y or z: the tip of that arrow;
//                             ringx, ringy or ringz: a point of that ring) of
//                             handle N of the shown manipulator's tools
//                             shows in the view, as fractions of its size
//                             ("handle N PART none" when there is none)
//   drag-handle N PART DX DY  a drag in the view as "drag" from that point,
//                             DX, DY further (fractions of the view's size);
//                             PART "any" tries round the rings, then the arrows,
//                             until the manipulator takes the press; reports
//                             "drag-handle N PART" with the part dragged and
//                             fails when none is taken
//   setting N                 reports "setting N <first word>" of render setting N
//   set-setting N V           sets boolean render setting N to V (0 or 1)
//   open PATH                 opens another package from the running view
//   wheel DELTA               a wheel step at the view's centre (120 a notch)
//   screenshot                triggers the screenshot action
//   click-button TOOLTIP      a left click at the middle of the presentation's
//                             tool button of that tool tip, delivered to the
//                             window at that point as the window system would
//   click-item LIST N         the same at item N of the current page of the
//                             presentation list LIST (products, components,
//                             materials, studios)
//   list LIST                 reports "list LIST <title>: <item>[*] ..." for
//                             every page of the list (* selected)
//   click-tab LIST N          the same at the title of page N of LIST
//   tile LIST N               scrolls item N of the current page of LIST
//                             into view and reports "tile LIST N X Y W H":
//                             where it shows its picture, in the pixels of
//                             "grab" ("none" when no item)
//   remove-option N           takes the material option of item N of the
//                             current materials page out of the configurator
//                             (its list entry stays until the list is rebuilt)
//   studios                   shows the Studios dock through the main window's
//                             menu and reports "studios <name>[*][ (WxH)]|..."
//                             for its rows (* current, WxH the thumbnail)
//   click-studio N            a left click at the middle of row N of the
//                             Studios dock's list, delivered as click-button
//   undo                      Ctrl+Z in the main window, as the user presses it
//   password TEXT             types TEXT into the password field and submits
//   back                      the password page's way back
//   state                     reports "state main=<0|1> welcome=<0|1> fullscreen=<0|1>
//                             window=WxH view=WxH render=WxH title=<title>"
//   overlay                   reports "overlay N <text>" of the message over
//                             the view (0 and no text when none)
//   set GROUP KEY TEXT [N]    stores TEXT (N times over) as the setting, as
//                             a change in the program would; reports
//                             "set GROUP.KEY"
//   times                     reports "times splash=S loaded=S picture=S
//                             picture_peak_rss=M peak_rss=M picture_gui_cpu=S
//                             picture_cpu=S": seconds from the process start
//                             to the splash's first paint, the end of the load
//                             and the first picture on screen (the first swap
//                             of the view's window after a styled frame was
//                             painted; -1 when not yet), the process's peak
//                             resident MiB then and now, and the CPU seconds
//                             of the GUI thread and of the whole process at
//                             that picture
//   progress                  reports "progress P:V ..." for every value the
//                             splash's progress bar took, V, with the load
//                             phase at that moment, P (0 idle or extracting,
//                             1 reading, 2 set-up, 3 first frame, 4 done),
//                             and "end=V" for its value when the load ended
//   view-setup                reports "view-setup ready=<0|1> remade=N": whether
//                             the view's GL context and framebuffer were made
//                             when the first load ended, and how often the
//                             framebuffer was made anew from then to the first
//                             picture on screen
//   first-shown PATH          saves what the screen showed of the view at the
//                             main window's first swap as a PNG; reports
//                             "first-shown PATH WxH ok|none"
//   view-size W H             leaves full screen and sizes the window so that
//                             the view is W x H
//   tumble SECONDS            drags the camera round at a steady pace, a move
//                             every 10 ms, and reports "tumble view=WxH
//                             fps=<new frames on screen a second>
//                             paint_ms=<mean time from a repaint's start to
//                             its swap> paints=N": a new frame is on screen
//                             when its window's swap follows a repaint that
//                             drew a new engine frame
//   sleep MS                  lets the program run on
//   close                     closes the window on screen (the main window
//                             when shown, else the welcome window)
//
// Generic commands reach any visible widget of the program. QUERY is
// "@objectName", "tip:tool tip", "class:QClassName" or the widget's own
// text (a button's, label's, group's, line edit's, combo's current item,
// a plain text view's text,
// a dock's or window's title), optionally followed by " #N" for the N-th
// match; modal dialogs and popups are searched first. "OUTER / INNER", OUTER
// an object name, tool tip or class query, looks for INNER among the
// children of OUTER. A match a scroll area holds out of view is scrolled
// into it. Input goes through the widget's window as the window system
// delivers it.
//
//   menu A > B [> C]          clicks through the main window's menu bar, or
//                             through the popup menu open at the moment
//   click QUERY / right-click QUERY / double-click QUERY / ctrl-click QUERY
//   click-at FX FY QUERY      (also right-click-at, ctrl-click-at) at a
//                             point given as fractions of the widget's size
//   hover-at FX FY QUERY      the mouse moves there, no button held
//   drag-in FX0 FY0 FX1 FY1 QUERY
//                             a left-button drag inside the widget
//   drop-file FX FY FILE | QUERY
//                             the file dragged from outside and dropped
//                             there; fails when the widget refuses it
//   wheel-in DELTA QUERY      a wheel step at the widget's centre
//   type TEXT                 types TEXT into the focused widget
//   key SEQUENCE              e.g. "Ctrl+Z", "Return", "Shift+B"
//   choose ITEM | QUERY       picks ITEM from a combo box's popup
//   click-row TEXT | QUERY    clicks the row showing TEXT in an item view
//                             (also right-click-row, double-click-row)
//   tab TEXT                  clicks the tab of that title on a tab bar
//   wait-widget SECONDS QUERY waits until such a widget is visible
//   wait-gone SECONDS QUERY   waits until no such widget is visible
//   widget QUERY              reports "widget <class> enabled=<0|1> at=X,Y
//                             size=WxH text=<text>" or "widget none"
//   grab-widget PATH QUERY    saves what the screen shows of the widget
//   file-answer PATH          the next file dialog answers PATH ("-"
//                             cancels, "A | B" chooses both files); each
//                             is reported as "file-dialog <title> |
//                             <folder> -> <answer>"
//   extract-answer FOLDER     frame extractions from a video write into
//                             FOLDER ("-" cancels); each is reported as
//                             "extract-dialog <video> -> <folder>"
#pragma once

#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QPointF>
#include <QtCore/QTimer>
#include <QtGui/QImage>

#include <functional>

#include "vyrrender/math/vyrmath.h"

class QWidget;

namespace viewer {

class MainWindow;

class TestDriver : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kScriptVariable = "SOLVANE_VIEWER_TEST_SCRIPT";
    // A whole number that every wait's limit is multiplied by (1 when unset):
    // the harness of an instrumented, slower build sets it.
    static constexpr const char *kWaitScaleVariable = "SOLVANE_VIEWER_TEST_WAIT_SCALE";

    // A driver for the script the environment names, or null without one.
    static TestDriver *createFromEnvironment(MainWindow *window);

    TestDriver(MainWindow *window, const QString &scriptPath);
    ~TestDriver() override;

private:
    void step();
    void runLine(const QString &line);
    void waitFor(double seconds, std::function<bool()> done);
    void report(const QString &line);
    void fail(const QString &why);
    QWidget *viewport() const;
    QWidget *topLevel() const;
    int paintedFrames() const;
    // Where a part of a handle of the shown manipulator lies in the view, as
    // fractions of its size; false when there is none.
    bool handlePoint(int index, const QString &part, QPointF &fraction) const;
    // The same for a point in the handle's own units and axes.
    bool handlePoint(int index, const vyrVector &local, QPointF &fraction) const;
    void sendMouse(QEvent::Type type, const QPointF &fraction, Qt::MouseButton button, Qt::MouseButtons buttons);
    // A press and release at a point of a widget, through the window.
    void clickAt(QWidget *widget, const QPoint &local);
    // The generic commands; false when the command is not one of them.
    bool runWidgetCommand(const QString &command, const QString &rest);
    void mouseTo(QWidget *widget, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool posted);
    // A click posted to the widget's window; the script resumes from the
    // event loop.
    void clickWidget(QWidget *widget, const QPoint &local, Qt::MouseButton button, bool twice,
                     Qt::KeyboardModifiers modifiers);
    bool clickMenuPath(const QStringList &path, QString &why);
    void resumeFromLoop();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void tumble(double seconds);
    // Pin edits timed from the edit to the first swap that shows them.
    void pinEdit(int edits);
    void onFrameSwapped();

    MainWindow *m_window;
    QStringList m_lines;
    int m_next = 0;
    QString m_current;
    QFile m_out;
    QTimer m_poll;
    QTimer m_nextStep;
    std::function<bool()> m_until;
    double m_deadline = 0.0;
    int m_waitScale = 1;
    int m_boxes = 0;
    int m_boxesSeen = 0;
    bool m_failed = false;
    double m_splashAt = -1.0;
    double m_loadedAt = -1.0;
    double m_pictureAt = -1.0;
    // Peak resident MiB when the first picture was on screen.
    double m_pictureRss = -1.0;
    // CPU seconds of the GUI thread and of the whole process at that picture.
    double m_pictureGuiCpu = -1.0;
    double m_pictureCpu = -1.0;
    QStringList m_progress;
    QStringList m_fileAnswers;
    int m_progressAtLoad = -1;
    bool m_viewReadyAtLoad = false;
    int m_viewRemade = 0;
    bool m_overlayAtPicture = false;
    bool m_grabFirstShown = false;
    QImage m_firstShown;
    bool m_shown = false;
    int m_framesAtSwap = 0;
    int m_newFramesShown = 0;
    double m_showSeconds = 0.0;
};

} // namespace viewer
