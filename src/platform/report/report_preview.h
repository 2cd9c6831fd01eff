#pragma once
// The preview window of a prepared report: pages on a grey desk, zoom, page navigation,
// printing and export to PDF, Excel and pictures.
#include <QDialog>
#include <QHash>
#include <QImage>

#include "report_engine.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QScrollBar;

namespace report {

class PageView;

class PreviewWindow : public QDialog
{
    Q_OBJECT
public:
    PreviewWindow(const PreparedPages &pages, QWidget *parent = nullptr,
                  const QString &title = QString());

    int currentPage() const;    // 0-based
    void goToPage(int index);
    double zoom() const;        // 1.0 = paper size on screen
    void setZoom(double zoom);  // also "fit width" (-1) and "whole page" (-2)

    // Bytes of the page images kept for drawing: bounded however large the pages and the zoom.
    qint64 keptImageBytes() const;

    // Used by the buttons; tests call them with a file name to avoid the dialogs.
    void print();
    // Returns at once: the export runs on a worker behind a box that counts the pages and can
    // stop it, and says what was done when it ends.
    void exportTo(const QString &path);

    // Initial folder of the export dialog and the suggested file name (without suffix).
    void setExportName(const QString &baseName) { exportName_ = baseName; }

private:
    void exportAs(const QString &filter, const QString &suffix);
    void syncControls();
    void applyZoomText(const QString &text);

    PreparedPages pages_;
    PageView *view_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCount_ = nullptr;
    QString exportName_;
};

// Shows the pages in a modal preview.
void showPreview(const PreparedPages &pages, QWidget *parent = nullptr,
                 const QString &title = QString());

} // namespace report
