#include "EditorTestSupport.h"

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
using EditorWindowTest = EditorTest;

TEST_F (EditorWindowTest, OpensAtTheDesignSize)
{
    auto& window = openEditor();
    EXPECT_EQ (window.getWidth(), 1240);
    EXPECT_EQ (window.getHeight(), 820);
    snapshot (window, "editor");
}
} // namespace kgmtest
