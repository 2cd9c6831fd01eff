#pragma once
// The report designer: a modal window that edits a template on a scene at paper scale.
// Bands and objects are drawn as they print; objects are added, moved, resized, aligned and
// deleted with the mouse or the tool bar; the panel on the right edits the selected object,
// band or the page; every change can be undone. Saving writes the template file.
#include <QDialog>
#include <QPointer>

#include "report_engine.h"

class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QTreeWidget;
class QUndoStack;
class QStackedWidget;

namespace report {

class DesignScene;
class PropertyPanel;

// Captions of the fields of each dataset, shown in the field list.
using FieldList = QVector<std::pair<QString, QStringList>>;

class DesignerWindow : public QDialog
{
    Q_OBJECT
public:
    // Opens the template file of the report (a missing file starts an empty template).
    // The report's datasets feed the field list and the preview.
    DesignerWindow(Report &report, const QString &path, QWidget *parent = nullptr);
    ~DesignerWindow() override;

    // False when the file could not be read; the message was shown and the window should
    // not be opened, so the file is never overwritten.
    bool isLoaded() const { return loaded_; }
    void setFieldList(const FieldList &fields);

    const Template &templ() const { return templ_; }
    QUndoStack *undoStack() const { return undo_; }
    bool isModified() const;

    // Editing steps (the tool bar, the mouse and tests use these). Objects are addressed by
    // band index and object index.
    void addObject(ObjectKind kind, int band = -1);
    void addBand(BandKind kind);
    void select(int band, int object);  // object -1: the band
    QVector<std::pair<int, int>> selection() const;
    void moveSelection(double dxMm, double dyMm);
    void resizeSelection(double dwMm, double dhMm);
    void alignSelection(Qt::Alignment edge);
    void deleteSelection();
    // Replaces the template in one undoable step (property edits go through it).
    void change(const Template &after, const QString &what);

    bool save(); // false with a message shown when the file cannot be written

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool editKey(QKeyEvent *e);

private:
    friend class DesignScene;
    friend class PropertyPanel;
    void rebuild();               // scene from the template, keeping the selection
    void selectionChanged();
    void insertField(const QString &expr);
    void preview();
    void pageSetup();
    int targetBand() const;

    Report &report_;
    QString path_;
    Template templ_;
    bool loaded_ = false;
    QUndoStack *undo_ = nullptr;
    DesignScene *scene_ = nullptr;
    QGraphicsView *view_ = nullptr;
    QTreeWidget *fields_ = nullptr;
    PropertyPanel *panel_ = nullptr;
    QVector<std::pair<int, int>> selection_;
    bool rebuilding_ = false;
};

// Opens the designer on the report's template file; false when the file is damaged (after
// the message).
bool designReport(Report &report, const QString &path, QWidget *parent = nullptr);

} // namespace report
