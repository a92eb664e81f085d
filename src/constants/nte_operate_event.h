#pragma once

#include "constants/operate_item.h"

// The entries of a note's operation menu, in menu-building order. The value
// of each entry is the key the menu's handler dispatches on.
//
// The two recycle-bin entries are crossed on purpose: deleteDb gives the
// restore entry ("恢复", "resset") and recover the delete-for-good entry
// ("彻底删除", "deleteDB"); the recycle bin dispatches on the value texts.
enum class NteOperateEvent {
    favor,
    cancleFavor,
    edit,
    toBottom,
    cancelToBottom,
    delete_,
    todo,
    cancelTodo,
    download,
    downloadOther,
    copy,
    tranText,
    deleteDb,
    recover,
    related,
    share,
    append,
};

class NteOperateEventExtension {
public:
    // A new item on every call, so a caller may change its copy freely.
    static OperateItem description(NteOperateEvent event);
};
