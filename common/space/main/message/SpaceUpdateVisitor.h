#pragma once

#include "core/lang/Exception.h"

class LockUpdate;
class PutUpdate;
class RollbackUpdate;
class TakeUpdate;
class UnlockUpdate;

// What a space's response processor does with each applied-write update.
// Every default answers "bad_update".
class SpaceUpdateVisitor {
public:
    virtual Core::Ref<Core::Exception> process(LockUpdate* message);
    virtual Core::Ref<Core::Exception> process(PutUpdate* message);
    virtual Core::Ref<Core::Exception> process(RollbackUpdate* message);
    virtual Core::Ref<Core::Exception> process(TakeUpdate* message);
    virtual Core::Ref<Core::Exception> process(UnlockUpdate* message);
};
