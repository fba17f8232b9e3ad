#pragma once
// A fake state whose install check is the real installer's over a fake tree (link
// nubo_view_testing too).

#include "FakeAppState.h"
#include "FakeEditorTree.h"

class DiskInstallState : public FakeAppState
{
public:
    explicit DiskInstallState(const FakeEditorTree &tree)
        : m_installer(tree.installer())
    { }
    bool canInstallExtension() const override { return m_installer.canInstall(); }
    QString extensionPackageFolder() const override { return m_installer.packageFolder(); }

private:
    vantle::ExtensionInstaller m_installer;
};
