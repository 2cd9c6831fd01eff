/*
 * Gives the whole application its look, through one entry point, applyApplicationLook. It
 * registers the embedded images, sets the Chinese locale and installs two translators, then
 * chooses the style, palette, font and style sheet in that order. The palette is derived from the
 * style in force at that moment, so the style has to be chosen first. Palette and style sheet
 * share several colours as separate literals, so a colour changed in one must be changed by hand
 * in the other.
 */
#include "app_look.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

// The style sheet's arrows live in this library's resources, which a static library must
// register explicitly.
static void initLookResources() { Q_INIT_RESOURCE(look); }

namespace ui {

namespace {

// Texts of Qt's own dialogs that its installed Chinese translation lacks (their context was
// renamed in Qt 6): the file dialog's type column.
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // No translation file is loaded into this object, so the base class would report it as empty,
    // and installing an empty translator counts as a failure.
    bool isEmpty() const override { return false; }
    // A null result means "no translation here": Qt then asks the next translator and finally
    // falls back to the source text. The disambiguation and plural count are ignored, since the
    // texts below need neither.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // The context is checked first so that a word such as "Folder" used elsewhere in the
        // program is not changed by this table.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        // Built once, on the first request in the matching context. The keys are QByteArray so
        // that lookup compares the characters and not the pointers.
        static const QHash<QByteArray, QString> texts = {{"Drive", QStringLiteral("驱动器")},
                                                         {"Folder", QStringLiteral("文件夹")},
                                                         {"Shortcut", QStringLiteral("快捷方式")},
                                                         {"Unknown", QStringLiteral("未知")}};
        // An unlisted source yields a null string: "Folder" gives its Chinese text, while any word
        // outside the four falls through to Qt.
        return texts.value(QByteArray(source));
    }
};

// Needs a constructed application, which becomes the parent of the translators and so keeps them
// alive as long as they are in use.
void installChineseQtTexts(QApplication &app)
{
    // Chinese whatever the system's locale: numbers, dates and Qt's own texts.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own file and colour dialogs instead of the desktop's, which speak its language.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    // Searched last to first: Qt's translation answers before the gaps filled here.
    app.installTranslator(new MissingQtTexts(&app));
    auto *qt = new QTranslator(&app);
    // The locale overload derives the file name from prefix and language, trying more general
    // names when the exact one is absent. If none loads, the translator is deleted and Qt's texts
    // stay in their source language, except those in MissingQtTexts.
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
    else
        delete qt;
}

} // namespace

// The same colour as #2f6cb8 in the style sheet, which does not call this function; change both
// together.
QColor accentColour() { return QColor(0x2f, 0x6c, 0xb8); }

// Among rules of equal weight the later one wins, so their order matters. For example, the spin
// box arrows first get 10px from the shared rule and then 8px from the one after it, and the
// :disabled rule for buttons follows :hover and :focus.
QString applicationStyleSheet()
{
    // Restrained: light surfaces, one blue accent, roomy but compact controls.
    return QStringLiteral(R"(
QToolTip { color: #1f2933; background: #fffbe6; border: 1px solid #d9c98a; padding: 3px 6px; }

QPushButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #eef2f7);
    border: 1px solid #b8c4d3; border-radius: 4px;
    padding: 4px 14px; min-height: 20px;
}
QPushButton:hover { background: #e6eefa; border-color: #7fa3d6; }
QPushButton:pressed { background: #d3e1f5; border-color: #2f6cb8; }
QPushButton:focus { border-color: #2f6cb8; }
QPushButton:default { border: 1px solid #2f6cb8; }
QPushButton:disabled { color: #9aa5b1; background: #f3f5f8; border-color: #d5dbe3; }

QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {
    background: #ffffff; border: 1px solid #b8c4d3; border-radius: 3px;
    selection-background-color: #2f6cb8; selection-color: #ffffff;
}
QLineEdit, QAbstractSpinBox, QComboBox { padding: 3px 6px; min-height: 18px; }
QPlainTextEdit, QTextEdit { padding: 2px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
    border-color: #2f6cb8;
}
QLineEdit:read-only, QPlainTextEdit[readOnly="true"] { background: #f7f9fc; }
QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled {
    background: #f3f5f8; color: #9aa5b1; border-color: #d5dbe3;
}
QComboBox::drop-down, QDateTimeEdit::drop-down {
    subcontrol-origin: padding; subcontrol-position: top right; width: 18px;
    border: none; border-left: 1px solid #d5dbe3;
}
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: border; width: 16px; border: none; border-left: 1px solid #d5dbe3;
}
QAbstractSpinBox::up-button { subcontrol-position: top right; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; }
QComboBox::down-arrow, QDateTimeEdit::down-arrow, QAbstractSpinBox::down-arrow {
    image: url(:/look/arrow-down.svg); width: 10px; height: 10px;
}
QAbstractSpinBox::up-arrow { image: url(:/look/arrow-up.svg); }
QAbstractSpinBox::up-arrow, QAbstractSpinBox::down-arrow { width: 8px; height: 8px; }
QComboBox::down-arrow:disabled, QDateTimeEdit::down-arrow:disabled,
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off {
    image: url(:/look/arrow-down-off.svg);
}
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: url(:/look/arrow-up-off.svg); }
QComboBox::drop-down:hover, QDateTimeEdit::drop-down:hover,
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: #e6eefa; }
QComboBox QAbstractItemView { border: 1px solid #b8c4d3; selection-background-color: #2f6cb8;
    selection-color: #ffffff; outline: 0; }

QTableView, QTreeView, QListView {
    background: #ffffff; alternate-background-color: #f5f8fc;
    border: 1px solid #c5cfdb; gridline-color: #e1e6ed;
}
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f8fafc, stop:1 #e9eef4);
    color: #27364a; padding: 4px 6px; border: none;
    border-right: 1px solid #d3dae3; border-bottom: 1px solid #c5cfdb;
}
QHeaderView::section:hover { background: #e3ecf8; }
QTableCornerButton::section { background: #eef2f7; border: none;
    border-right: 1px solid #d3dae3; border-bottom: 1px solid #c5cfdb; }

QTabWidget::pane { border: 1px solid #c5cfdb; top: -1px; background: #ffffff; }
QTabBar::tab {
    background: #eef2f7; border: 1px solid #c5cfdb; padding: 5px 14px; margin-right: 2px;
    border-top-left-radius: 4px; border-top-right-radius: 4px;
}
QTabBar::tab:selected { background: #ffffff; color: #2f6cb8; border-bottom-color: #ffffff; }
QTabBar::tab:hover:!selected { background: #e3ecf8; }
QTabBar::tab:bottom { border-radius: 0; border-bottom-left-radius: 4px; border-bottom-right-radius: 4px; }
QTabBar::tab:bottom:selected { border-top-color: #ffffff; border-bottom-color: #c5cfdb; }

QGroupBox { border: 1px solid #c5cfdb; border-radius: 4px; margin-top: 10px; padding-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px;
    padding: 0 4px; color: #2f6cb8; }

)");
}

// Meant to run once: each further call would install another pair of translators.
void applyApplicationLook(QApplication &app)
{
    // The helper sits outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    // Until it has run, the sheet's :/look/ images cannot be found.
    initLookResources();
    installChineseQtTexts(app);

    // The factory returns null for a style it does not know; the current style then stays. The
    // application takes ownership of the new one.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    // Starting from the style's own palette leaves sensible values in the roles not set below.
    QPalette pal = app.style()->standardPalette();
    pal.setColor(QPalette::Window, QColor(0xf3, 0xf5, 0xf8));
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf8, 0xfc));
    pal.setColor(QPalette::Button, QColor(0xf3, 0xf5, 0xf8));
    // Without a group argument setColor writes the active, inactive and disabled groups alike, so
    // the inactive overrides have to come after this line.
    pal.setColor(QPalette::Highlight, accentColour());
    pal.setColor(QPalette::HighlightedText, Qt::white);
    // A selection in a window that is not active stays readable but steps back.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xcf, 0xe1, 0xf7));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x10, 0x24, 0x3e));
    // The disabled group is left out on purpose, so disabled text keeps the style's own colour and
    // remains distinguishable.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(group, role, QColor(0x1f, 0x29, 0x33));
    pal.setColor(QPalette::Link, accentColour());
    // Matches the QToolTip background #fffbe6 in the style sheet.
    pal.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
    app.setPalette(pal);

    QFont f(QStringLiteral("WenQuanYi Micro Hei"), 10);
    // Guides the choice of a substitute when the named family is not installed.
    f.setStyleHint(QFont::SansSerif);
    app.setFont(f);
    app.setStyleSheet(applicationStyleSheet());
}

} // namespace ui
