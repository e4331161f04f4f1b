/*
 * Shows a frameless window whose buttons start the programs of an installed game, and closes it
 * once a game has started. Clicks reach the slots, which pass paths relative to the install folder
 * to startProgram; that reads the folder from the registry, starts the program detached and
 * returns whether it started. Before showing itself the constructor also walks the top-level
 * windows once and minimises those whose title fits a pattern. The two mouse handlers stand in for
 * the missing title bar and share dragOffset.
 */
#include "launcher.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegExp>
#include <QSettings>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

#include <string>

namespace {

const char *const installKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\NORVANE\\Games\\1573092846";

const char *const centralStyle =
    "QPushButton { background:none!important;color:white;border:none; padding:0!important;"
    "margin-top:8px;margin-left:25px;font: inherit;font-size: 25px;text-align: left; }"
    "QPushButton:hover {color: yellow;}"
    "QPushButton:pressed {color: red;}"
    "QToolTip {color: black; font-size: 10px;}"
    "QLabel {margin-left:25px;}";

// Counted in wchar_t with the terminator, so at most 254 characters of a title are read. Both
// title readers use it and cut a long title at the same place.
const int titleLength = 255;

// Travels through EnumWindows as the LPARAM: title is the input, found the answer. EnumWindows
// returns only after its last callback, so pointers to the caller's string and to a local struct
// stay valid throughout.
struct ExactTitleSearch {
    const std::wstring *title;
    HWND found;
};

BOOL CALLBACK matchExactTitle(HWND hwnd, LPARAM lParam)
{
    auto *search = reinterpret_cast<ExactTitleSearch *>(lParam);
    wchar_t buffer[titleLength];
    int n = GetWindowTextW(hwnd, buffer, titleLength);
    if (n > 0 && *search->title == std::wstring(buffer, static_cast<size_t>(n))) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// FindWindowW compares titles without regard to case, so it can pick a window whose title
// only resembles the one wanted; the minimise command must reach the exact one.
HWND findWindowByExactTitle(const std::wstring &title)
{
    ExactTitleSearch search{&title, nullptr};
    // A match stops the walk and makes EnumWindows itself return FALSE, so success is read from
    // found, which stays null when no title is equal.
    EnumWindows(matchExactTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

Launcher::Launcher(QWidget *parent)
    : QMainWindow(parent, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                              Qt::CustomizeWindowHint | Qt::X11BypassWindowManagerHint),
      dragOffset(0, 0)
{
    auto *quitAction = new QAction(tr("E&xit"), this);
    quitAction->setShortcut(QKeySequence(tr("Ctrl+Q")));
    connect(quitAction, SIGNAL(triggered()), qApp, SLOT(quit()));
    // The action sits in no menu; adding it to the window is what makes its shortcut work.
    addAction(quitAction);

    setStyleSheet("color: white;");

    QPixmap background(":/background.png");
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(background));
    setPalette(palette);

    // The widgets below need no delete: the layout makes central their parent, and
    // setCentralWidget hands central to this window.
    auto *central = new QWidget;
    central->setStyleSheet(centralStyle);

    auto *layout = new QVBoxLayout(central);
    auto *topSpacer = new QSpacerItem(600, 140, QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *bottomSpacer = new QSpacerItem(600, 20, QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto *dx9Button = new QPushButton("VARKATH");
    dx9Button->setStyleSheet("font-size: 25px; margin-bottom:0px; padding:-5px;");
    auto *dx9Label = new QLabel("This version features LAN connections only & high-resolution support");
    dx9Label->setStyleSheet("font-size: 10px; margin-left:20px; padding:0px; margin-top:0px; margin-bottom:5px;");
    auto *classicButton = new QPushButton("Varkath (Classic)");
    classicButton->setStyleSheet("margin-bottom:0px; padding:-5px;");
    auto *classicLabel = new QLabel("This version features Warlink support & original SVGA graphics");
    classicLabel->setStyleSheet("font-size: 10px; margin-left:20px; padding:0px; margin-top:0px; margin-bottom:0px;");
    auto *emberfallButton = new QPushButton("Emberfall");
    emberfallButton->setStyleSheet("font-size: 25px; margin-bottom:0px; padding:-5px;");
    auto *emberfallLabel = new QLabel("Starts the game with Emberfall expansion & high-resolution support");
    emberfallLabel->setStyleSheet("font-size: 10px; margin-left:20px; padding:0px; margin-top:0px; margin-bottom:0px;");
    auto *settingsButton = new QPushButton("Video Settings");
    settingsButton->setStyleSheet("margin-left:22px; margin-bottom:4px");
    auto *exitButton = new QPushButton("Exit");
    exitButton->setStyleSheet("margin-left:20px;");
    auto *copyrightLabel = new QLabel(QString::fromUtf8(
        "Varkath and Varkath: Emberfall \xC2\xA9 Norvane. All rights reserved."));
    copyrightLabel->setStyleSheet("font-size: 10px; margin-top: 12px; margin-bottom:0px; margin-left:25px; padding:0;");
    copyrightLabel->setWordWrap(true);

    QPushButton *buttons[] = {dx9Button, classicButton, emberfallButton, settingsButton, exitButton};
    QFont font("Corvex", -1, -1, false);
    for (QPushButton *button : buttons) {
        button->setFont(font);
    }
    for (QPushButton *button : buttons) {
        button->setCursor(QCursor(Qt::PointingHandCursor));
    }

    // These string-based connections are matched at run time, so a renamed slot still compiles and
    // only leaves its button dead.
    connect(dx9Button, SIGNAL(clicked()), this, SLOT(startDX9Clicked()));
    connect(classicButton, SIGNAL(clicked()), this, SLOT(startClicked()));
    connect(emberfallButton, SIGNAL(clicked()), this, SLOT(startEmberfallClicked()));
    connect(settingsButton, SIGNAL(clicked()), this, SLOT(startDX9ConfClicked()));
    connect(exitButton, SIGNAL(clicked()), this, SLOT(closeClicked()));

    layout->addItem(topSpacer);
    layout->addWidget(dx9Button);
    layout->addWidget(dx9Label);
    layout->addWidget(classicButton);
    layout->addWidget(classicLabel);
    layout->addWidget(emberfallButton);
    layout->addWidget(emberfallLabel);
    layout->addWidget(settingsButton);
    layout->addWidget(exitButton);
    layout->addItem(bottomSpacer);
    layout->addWidget(copyrightLabel);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setAlignment(copyrightLabel, Qt::AlignBottom);

    setCentralWidget(central);

    qDebug() << "APP Start";
    EnumWindows(enumTopLevelWindow, reinterpret_cast<LPARAM>(this));
    setWindowTitle("Varkath Launcher");
    show();
    qDebug() << "APP Show";
}

QSize Launcher::sizeHint() const
{
    return QSize(664, 447);
}

void Launcher::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The distance from the window's corner to the pointer stays fixed during a drag. With the
        // corner at (400, 250) and a press at (500, 300) it is (100, 50); a pointer at (520, 310)
        // then puts the corner at (420, 260).
        dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
}

void Launcher::mouseMoveEvent(QMouseEvent *event)
{
    // In a move event button() names no button, so the held ones are read from buttons().
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPos() - dragOffset);
        event->accept();
    }
}

// Each non-empty suffix starts with a slash and is joined to the install folder; an empty
// folderSuffix means that folder itself. Failures are reported here, so callers only decide
// whether to close.
bool Launcher::startProgram(const QString &suffix, const QString &folderSuffix)
{
    QSettings settings(installKey, QSettings::NativeFormat);
    // Without the registry value the path becomes a relative one that begins with ERROR, and that
    // word then appears in the warning if the start fails.
    QString installFolder = settings.value("PATH", QVariant("ERROR")).toString();
    QString executable = installFolder + suffix;
    // The started program inherits the current directory, so it has to be changed before the
    // start. The change stays in force for the launcher too.
    QDir::setCurrent(installFolder + folderSuffix);
    // startDetached splits a single command string at spaces; the quotes keep an install path with
    // spaces whole.
    QString command = "\"" + executable + "\"";
    if (QProcess::startDetached(command)) {
        return true;
    }
    // A start that failed must not look like one that worked: the window stays, and says
    // which program it could not start.
    QString program = QDir::toNativeSeparators(executable);
    qDebug() << "start failed: " << program;
    // Without a parent the message keeps the toolkit's own colours: the window's white text
    // would be unreadable on a message box.
    QMessageBox::warning(nullptr, "Varkath Launcher", "The program could not be started:\n" + program);
    return false;
}

void Launcher::startClicked()
{
    if (startProgram("/Varkath.exe", "")) {
        close();
    }
}

void Launcher::startEmberfallClicked()
{
    if (startProgram("/Emberfall/emberfall.exe", "/Emberfall")) {
        close();
    }
}

void Launcher::startDX9Clicked()
{
    if (startProgram("/DX/Varkath.exe", "/DX")) {
        close();
    }
}

void Launcher::startDX9ConfClicked()
{
    // The window stays open, so a game can be started after the settings are changed. The result
    // can be dropped because startProgram has already shown a failure.
    startProgram("/DX/vantune.exe", "/DX");
}

void Launcher::closeClicked()
{
    close();
}

BOOL CALLBACK enumTopLevelWindow(HWND hwnd, LPARAM)
{
    return minimizeBeaconWindow(hwnd);
}

BOOL minimizeBeaconWindow(HWND hwnd)
{
    QRegExp pattern("Norvane Beacon*", Qt::CaseSensitive);
    // In wildcard syntax the asterisk stands for any run of characters; in the default syntax it
    // would repeat the letter before it.
    pattern.setPatternSyntax(QRegExp::Wildcard);

    wchar_t buffer[titleLength];
    int n = GetWindowTextW(hwnd, buffer, titleLength);
    if (n == 0) {
        return TRUE;
    }
    QString title = QString::fromWCharArray(buffer);
    // indexIn looks anywhere in the title, and the match runs from where the pattern begins to the
    // end. A title with other text in front therefore yields a match shorter than itself.
    if (pattern.indexIn(title) < 0) {
        return TRUE;
    }
    QString match = pattern.cap(0);
    qDebug() << "found: " << match;
    std::wstring name = match.toStdWString();
    qDebug() << "converted: " << QString::fromStdWString(name);

    // When the whole title matched, this window is the one; otherwise the target is the
    // window titled exactly with the match, if there is one. Posting to a null handle would
    // send the command to this program's own thread instead.
    HWND target = match == title ? hwnd : findWindowByExactTitle(name);
    if (target != nullptr) {
        // Posting does not wait for the other window to handle the command, so a window that hangs
        // does not hold up this call.
        PostMessageW(target, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    return TRUE;
}
