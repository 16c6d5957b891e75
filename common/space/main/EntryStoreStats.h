#pragma once

#include <cstdint>

// The counters of the space statistics record that the entry store keeps.
struct EntryStoreStats {
    int64_t originalCount = 0;
    int64_t replicaCount = 0;
    int64_t transitionCount = 0;  // in memory only
    int64_t indexSize = -1;       // smallest unbuilt secondary index, -1 when none
    int64_t keyIndexSize = 0;
    int64_t pendingPersistCount = 0;
    int64_t syncCounter = 0;
    int64_t syncKeyCount = 0;
    int64_t putCount = 0;
    int64_t lockCount = 0;
    int64_t unlockCount = 0;
    int64_t getCount = 0;    // reads answered, and full query rows
    int64_t queryCount = 0;  // queries, entry lists and counts run
    int64_t takeCount = 0;
    int64_t evictCount = 0;
    int64_t expireCount = 0;
};
