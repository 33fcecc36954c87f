#include "uShellSeams.h"

#include <QWidget>

namespace {

// Stands in for the organisation window until it exists: an empty page.
class TOrgPlaceholder : public IOrgWindow {
public:
    explicit TOrgPlaceholder(QWidget* Parent)
        : widget_(new QWidget(Parent))
    {
        widget_->setObjectName(QStringLiteral("OrgMain"));
    }
    QWidget* Widget() override { return widget_; }
    void Execute() override { widget_->show(); }
    void LocateOrg(const std::string&) override { }
    void TreeClick() override { }
    void ClickOrgAdd() override { }
    void ClickOrgDel() override { }
    void ClickImport() override { }
    void ClickExport() override { }
    bool Available() const override { return false; }

private:
    QWidget* widget_;
};

} // namespace

TShellSeams& ShellSeams()
{
    static TShellSeams seams;
    return seams;
}

std::unique_ptr<IOrgWindow> CreateOrgWindow(TfrmSysMain& Main, QWidget* Parent)
{
    if (ShellSeams().CreateOrgWindow)
        if (auto window = ShellSeams().CreateOrgWindow(Main, Parent))
            return window;
    return std::make_unique<TOrgPlaceholder>(Parent);
}
