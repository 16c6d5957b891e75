#include "common/site/TransactionLog.h"

TransactionLog::TransactionLog() = default;

TransactionLog::~TransactionLog() = default;
