#include "search_box.h"

#include <QLineEdit>

#include "info_box.h"

QString SearchTooLongText(int maxLength)
{
    return QStringLiteral("查询条件过长！\r\n最多可输入%1个字符，超出的部分未录入。").arg(maxLength);
}

void LimitSearchBox(QLineEdit *box, int maxLength)
{
    box->setMaxLength(maxLength);
    // Emitted also when a paste was cut short, not only for a refused key.
    QObject::connect(box, &QLineEdit::inputRejected, box, [box] {
        if (box->text().size() >= box->maxLength())
            ShowInfo(SearchTooLongText(box->maxLength()));
    });
}
