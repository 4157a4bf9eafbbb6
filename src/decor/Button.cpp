/*
 * Provides the single instantiation that the header's extern template declaration refers to.
 */
#include "decor/Button.h"

#include "decor/ButtonImpl.h"

template class ButtonOf<Control>;
