#pragma once
// A private program folder for one test: fresh copies of the shipped database files,
// AppPath pointing at it and the three connection definitions registered on it.
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestAppDir
{
public:
    TestAppDir();
    ~TestAppDir();
    QString path() const { return dir_->path(); }
    QString file(const QString &name) const { return dir_->path() + "/" + name; }
    // Runs SQL on the main data file (test set-up), failing the test on error.
    void exec(const QString &sql) const;
    // First column of the first row of a query on the main data file, as text.
    QString scalar(const QString &sql) const;
    // The shipped sample templates copied into the folder's Print/, as the build puts them.
    void copyShippedTemplates() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString savedAppPath_;
};
