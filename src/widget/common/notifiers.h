#pragma once

#include "utils/observable.h"

// A value notifier; forceNotify notifies even when the value is unchanged.
template <typename T>
class CustomValueNotifier : public Observable<T> {
public:
    using Observable<T>::Observable;
    void forceNotify(const T& value) { this->setAndNotify(value); }
};

// The hover flag that several views share.
using HoverNotifier = Observable<bool>;
