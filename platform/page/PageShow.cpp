#include "PageShow.h"

#include "PageDocument.h"
#include "PageRender.h"
#include "services/Services.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {
PageShowCapture* activeCapture = nullptr;
} // namespace

PageShowCapture::PageShowCapture()
    : previous_(activeCapture)
{
    activeCapture = this;
}

PageShowCapture::~PageShowCapture()
{
    activeCapture = previous_;
}

void SetUpPagePrinter(QPrinter& Printer, const PageDocument& Doc)
{
    Printer.setPageLayout(PageLayoutOf(Doc.SheetOfPage(0)));
    Printer.setDocName(QString::fromStdString(Doc.Title()));
}

int ShowPageFromXml(const std::string& PageXml, QWidget* Owner)
{
    const PageDocument doc = PageDocument::FromXml(PageXml);
    if (activeCapture) {
        activeCapture->shown_.push_back(PageShowCapture::Shown { PageXml, Owner });
        return 1;
    }
    QPrinter printer(QPrinter::HighResolution);
    SetUpPagePrinter(printer, doc);
    QPrintPreviewDialog preview(&printer, Owner);
    preview.setWindowTitle(doc.Title().empty() ? QStringLiteral("打印预览")
                                               : QStringLiteral("打印预览 - ") + QString::fromStdString(doc.Title()));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&doc](QPrinter* target) {
        // Painting runs inside the dialog's event handling: nothing may escape from here.
        try {
            PaintPages(*target, doc);
        } catch (const std::exception& e) {
            Services::ShowError(e);
        }
    });
    preview.resize(900, 1000);
    preview.exec();
    return 0;
}
