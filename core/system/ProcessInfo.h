#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Blob.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/system/DiskInfo.h"
#include "core/system/DiskInfoMap.h"
#include "core/system/NicInfo.h"
#include "core/system/NicInfoMap.h"

namespace Core {

class Tuple;

// One sample of a member process and its host. The performance monitor fills
// one per sampling period; the statistics spaces store it as a row of
// $sys_stats and turn such rows back into records. A record is filled on one
// thread and only read once it has been handed on, so it has no lock; it is
// never sent as an object of its own, only as a row.
class ProcessInfo : public Object {
public:
    // Which optional groups of figures a sample gathers.
    enum InfoType : int32_t {
        INFO_MEMORY = 1,   // res_mem_size, page_size, mem_load
        INFO_CPU = 2,      // process_cpu_load
        INFO_DISK = 4,     // the disk map
        INFO_NETWORK = 8,  // the NIC map
    };

    // The columns of the statistics row.
    static const char* const COL_MEMBER_ID;
    static const char* const COL_SYS_NAME;
    static const char* const COL_CMD_NAME;
    static const char* const COL_PROC_ID;
    static const char* const COL_USER_NAME;
    static const char* const COL_THREAD_COUNT;
    static const char* const COL_RES_MEM_SIZE;
    static const char* const COL_MEM_LOAD;
    static const char* const COL_PEAK_RES_MEM_SIZE;
    static const char* const COL_PAGE_SIZE;
    static const char* const COL_PEAK_PAGE_SIZE;
    static const char* const COL_PROCESS_CPU_LOAD;
    static const char* const COL_CPU_COUNT;
    static const char* const COL_TIMESTAMP;
    static const char* const COL_JVM_COMM_HEAP_SIZE;
    static const char* const COL_JVM_MAX_HEAP_SIZE;
    static const char* const COL_JVM_USED_HEAP_SIZE;
    static const char* const COL_JVM_COMM_NONHEAP_SIZE;
    static const char* const COL_JVM_MAX_NONHEAP_SIZE;
    static const char* const COL_JVM_USED_NONHEAP_SIZE;
    static const char* const COL_JVM_FINALIZING_COUNT;
    static const char* const COL_NIC_MAP;
    static const char* const COL_DISK_MAP;
    static const char* const COL_XQ_VERSION;

    ProcessInfo();
    // A record from a statistics row: every column the row holds and its
    // definition knows; the rest stays at the defaults. A nic_map or disk_map
    // blob that does not decode as a map, and entries of the wrong kind, are
    // left out.
    explicit ProcessInfo(Tuple* row);
    ~ProcessInfo() override;

    // Inserts under the record's own name (a counted reference); an entry of
    // the same name is replaced. Null is ignored.
    void addNicInfo(NicInfo* nic);
    void addDiskInfo(DiskInfo* disk);

    // The text dump; indent is the number of tabs before every line (a
    // negative one counts as 0), the format is not looked at.
    void streamOut(std::ostream& out, Format format, int indent) const override;

    // The fields, named after their columns; units as the monitor samples
    // them on Linux.
    StringValue m_memberId;
    int64_t m_resMemSize;          // bytes
    double m_memLoad;              // percent of the host's memory
    int64_t m_peakResMemSize;      // never set by the sampler
    int64_t m_pageSize;            // virtual size, bytes
    int64_t m_peakPageSize;        // never set by the sampler
    int64_t m_threadCount;
    double m_processCpuLoad;       // percent of all processors; -1 when unknown
    int64_t m_jvmCommHeapSize;
    int64_t m_jvmMaxHeapSize;
    int64_t m_jvmUsedHeapSize;
    int64_t m_jvmCommNonHeapSize;
    int64_t m_jvmMaxNonHeapSize;
    int64_t m_jvmUsedNonHeapSize;
    int64_t m_jvmFinalizingCount;
    StringValue m_xqVersion;
    // The raw process record of the sample (a proc_data image, without its
    // cmdline vector); only in records built by the monitor.
    Ref<Blob> m_processRecord;
    StringValue m_timestamp;       // "%Y-%m-%d %H:%M:%S:" and the milliseconds
    int32_t m_cpuCount;
    StringValue m_procId;
    StringValue m_userName;
    StringValue m_sysName;
    StringValue m_cmdName;         // every argument followed by one blank
    Ref<NicInfoMap> m_nicInfoMap;
    Ref<DiskInfoMap> m_diskInfoMap;
};

}  // namespace Core
