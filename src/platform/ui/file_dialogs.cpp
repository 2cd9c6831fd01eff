#include "file_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>

namespace ui {

namespace {

// Kinds by name only: the toolkit's own provider reads a file whose name does not settle it.
class NamesOnlyProvider : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

// A dialog's list is filled from the event loop, which runs only once it shows: its polish
// comes first.
class DialogWatcher : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto *dialog = qobject_cast<QFileDialog *>(watched); dialog && dialog->iconProvider() != &provider_)
                dialog->setIconProvider(&provider_);
        return false;
    }

private:
    NamesOnlyProvider provider_;
};

} // namespace

void keepFileDialogsOutOfFiles(QApplication &app)
{
    static DialogWatcher *watcher = nullptr;
    if (watcher)
        return;
    watcher = new DialogWatcher(&app);
    app.installEventFilter(watcher);
}

} // namespace ui
