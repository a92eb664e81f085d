#include "pages/content/widget/tag_dialogs/tag_rename_widget.h"

void showTagRenameDialog(const TagList&, QWidget*, TagRenameCallback, const QString&) {}
