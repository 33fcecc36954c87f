#pragma once

// The page library's entry for the program: a filled page document (PageDocument.h) is shown in a print
// preview window from which the user prints it (the print dialog also offers printing to a PDF file).
//
// Tests and tools that must not open a window set a PageShowCapture: while one exists, ShowPageFromXml reads
// the page (so an unreadable one still throws), records the text and returns without showing anything.

#include <QString>

#include <string>
#include <vector>

class QPrinter;
class QWidget;
class PageDocument;

// Reads PageXml and shows its pages in a modal print preview owned by Owner (may be null); returns when the
// preview is closed. Answers 0 after the preview, 1 when a PageShowCapture took the page. Throws PageError when
// the page cannot be read; nothing is shown then.
int ShowPageFromXml(const std::string& PageXml, QWidget* Owner);

// Prepares a printer for Doc: paper of the first page's size, no margins (the page's own coordinates are the
// paper's), the document's title as the job name.
void SetUpPagePrinter(QPrinter& Printer, const PageDocument& Doc);

// Test hook: while an object exists, ShowPageFromXml records instead of showing. Nested objects take over
// until they end. GUI thread only.
class PageShowCapture {
public:
    PageShowCapture();
    ~PageShowCapture();
    PageShowCapture(const PageShowCapture&) = delete;
    PageShowCapture& operator=(const PageShowCapture&) = delete;

    struct Shown {
        std::string PageXml;
        const QWidget* Owner = nullptr; // for comparison only
    };
    const std::vector<Shown>& ShownList() const { return shown_; }

private:
    friend int ShowPageFromXml(const std::string& PageXml, QWidget* Owner);
    std::vector<Shown> shown_;
    PageShowCapture* previous_ = nullptr;
};
