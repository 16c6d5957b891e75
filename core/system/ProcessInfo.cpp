#include "core/system/ProcessInfo.h"

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>

#include "core/collection/HashMap.h"
#include "core/collection/Tuple.h"
#include "core/lang/Decoder.h"
#include "core/lang/String.h"
#include "core/lang/Value.h"

namespace Core {

const char* const ProcessInfo::COL_MEMBER_ID = "member_id";
const char* const ProcessInfo::COL_SYS_NAME = "sys_name";
const char* const ProcessInfo::COL_CMD_NAME = "cmd_name";
const char* const ProcessInfo::COL_PROC_ID = "proc_id";
const char* const ProcessInfo::COL_USER_NAME = "user_name";
const char* const ProcessInfo::COL_THREAD_COUNT = "thread_count";
const char* const ProcessInfo::COL_RES_MEM_SIZE = "res_mem_size";
const char* const ProcessInfo::COL_MEM_LOAD = "mem_load";
const char* const ProcessInfo::COL_PEAK_RES_MEM_SIZE = "peak_res_mem_size";
const char* const ProcessInfo::COL_PAGE_SIZE = "page_size";
const char* const ProcessInfo::COL_PEAK_PAGE_SIZE = "peak_page_size";
const char* const ProcessInfo::COL_PROCESS_CPU_LOAD = "process_cpu_load";
const char* const ProcessInfo::COL_CPU_COUNT = "cpu_count";
const char* const ProcessInfo::COL_TIMESTAMP = "timestamp";
const char* const ProcessInfo::COL_JVM_COMM_HEAP_SIZE = "jvm_comm_heap_size";
const char* const ProcessInfo::COL_JVM_MAX_HEAP_SIZE = "jvm_max_heap_size";
const char* const ProcessInfo::COL_JVM_USED_HEAP_SIZE = "jvm_used_heap_size";
const char* const ProcessInfo::COL_JVM_COMM_NONHEAP_SIZE = "jvm_comm_nonheap_size";
const char* const ProcessInfo::COL_JVM_MAX_NONHEAP_SIZE = "jvm_max_nonheap_size";
const char* const ProcessInfo::COL_JVM_USED_NONHEAP_SIZE = "jvm_used_nonheap_size";
const char* const ProcessInfo::COL_JVM_FINALIZING_COUNT = "jvm_finalizing_count";
const char* const ProcessInfo::COL_NIC_MAP = "nic_map";
const char* const ProcessInfo::COL_DISK_MAP = "disk_map";
const char* const ProcessInfo::COL_XQ_VERSION = "xq_version";

namespace {

// Reads a map serialised into a blob column; false when the column is
// missing or its bytes are no map.
bool readMapColumn(Tuple* row, const char* column, HashMap& map) {
    Value v = row->getValueByName(StringValue(column));
    if (v.getType() != TYPE_BLOB) return false;
    const Blob* blob = dynamic_cast<const Blob*>(v.getObject());
    if (!blob || !blob->getData() || blob->getLength() > 0xFFFFFFFFu) return false;
    Decoder decoder(blob->getData(), static_cast<uint32_t>(blob->getLength()));
    return map.deserialize(decoder) == 0;
}

// Leading blanks skipped, digits up to the first non-digit; no digits give 0.
unsigned long readCount(const std::string& token) {
    size_t i = 0;
    while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i]))) ++i;
    unsigned long n = 0;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i)
        n = n * 10 + static_cast<unsigned long>(token[i] - '0');
    return n;
}

bool textOf(const Value& v, StringValue& out) {
    const String* s = v.getType() == TYPE_STRING ? v.getString() : nullptr;
    if (!s) return false;
    out = StringValue(s->c_str());
    return true;
}

void copyText(Tuple* row, const char* column, StringValue& field) {
    textOf(row->getValueByName(StringValue(column)), field);
}

template <class T>
void copyNumber(Tuple* row, const char* column, T& field) {
    Value v = row->getValueByName(StringValue(column));
    if (v.isNone()) return;
    if (v.getType() == TYPE_FLOAT32 || v.getType() == TYPE_FLOAT64)
        field = static_cast<T>(v.getFloat64());
    else
        field = static_cast<T>(v.getInt64());
}

}  // namespace

ProcessInfo::ProcessInfo()
    : m_resMemSize(0),
      m_memLoad(0),
      m_peakResMemSize(0),
      m_pageSize(0),
      m_peakPageSize(0),
      m_threadCount(0),
      m_processCpuLoad(-1.0),
      m_jvmCommHeapSize(0),
      m_jvmMaxHeapSize(0),
      m_jvmUsedHeapSize(0),
      m_jvmCommNonHeapSize(0),
      m_jvmMaxNonHeapSize(0),
      m_jvmUsedNonHeapSize(0),
      m_jvmFinalizingCount(0),
      m_cpuCount(0),
      m_nicInfoMap(new NicInfoMap()),
      m_diskInfoMap(new DiskInfoMap()) {}

ProcessInfo::ProcessInfo(Tuple* row) : ProcessInfo() {
    if (!row) return;

    HashMap nics;
    if (readMapColumn(row, COL_NIC_MAP, nics)) {
        for (MapIter it = nics.begin(); !it.isEnd(); ++it) {
            StringValue name, counts;
            if (!textOf(*it.key(), name) || !textOf(*it.value(), counts)) continue;
            // "in;out"; a count that is missing reads as 0.
            const std::string text = counts.str();
            const size_t semi = text.find(';');
            const unsigned long in = readCount(text.substr(0, semi));
            const unsigned long out = semi == std::string::npos ? 0 : readCount(text.substr(semi + 1));
            addNicInfo(Ref<NicInfo>(new NicInfo(name, in, out)).get());
        }
    }

    HashMap disks;
    if (readMapColumn(row, COL_DISK_MAP, disks)) {
        for (MapIter it = disks.begin(); !it.isEnd(); ++it) {
            StringValue name;
            DiskInfo* disk = dynamic_cast<DiskInfo*>(it.value()->getObject());
            if (!textOf(*it.key(), name) || !disk) continue;
            m_diskInfoMap->insert(name, Ref<DiskInfo>::share(disk));
        }
    }

    copyText(row, COL_XQ_VERSION, m_xqVersion);
    copyText(row, COL_MEMBER_ID, m_memberId);
    copyText(row, COL_TIMESTAMP, m_timestamp);
    copyText(row, COL_SYS_NAME, m_sysName);
    copyText(row, COL_CMD_NAME, m_cmdName);
    copyText(row, COL_PROC_ID, m_procId);
    copyText(row, COL_USER_NAME, m_userName);
    copyNumber(row, COL_THREAD_COUNT, m_threadCount);
    copyNumber(row, COL_RES_MEM_SIZE, m_resMemSize);
    copyNumber(row, COL_MEM_LOAD, m_memLoad);
    copyNumber(row, COL_PEAK_RES_MEM_SIZE, m_peakResMemSize);
    copyNumber(row, COL_PAGE_SIZE, m_pageSize);
    copyNumber(row, COL_PEAK_PAGE_SIZE, m_peakPageSize);
    copyNumber(row, COL_PROCESS_CPU_LOAD, m_processCpuLoad);
    copyNumber(row, COL_CPU_COUNT, m_cpuCount);
    copyNumber(row, COL_JVM_COMM_HEAP_SIZE, m_jvmCommHeapSize);
    copyNumber(row, COL_JVM_MAX_HEAP_SIZE, m_jvmMaxHeapSize);
    copyNumber(row, COL_JVM_USED_HEAP_SIZE, m_jvmUsedHeapSize);
    copyNumber(row, COL_JVM_COMM_NONHEAP_SIZE, m_jvmCommNonHeapSize);
    copyNumber(row, COL_JVM_MAX_NONHEAP_SIZE, m_jvmMaxNonHeapSize);
    copyNumber(row, COL_JVM_USED_NONHEAP_SIZE, m_jvmUsedNonHeapSize);
    copyNumber(row, COL_JVM_FINALIZING_COUNT, m_jvmFinalizingCount);
}

ProcessInfo::~ProcessInfo() = default;

void ProcessInfo::addNicInfo(NicInfo* nic) {
    if (nic) m_nicInfoMap->insert(nic->getName(), Ref<NicInfo>::share(nic));
}

void ProcessInfo::addDiskInfo(DiskInfo* disk) {
    if (disk) m_diskInfoMap->insert(disk->getName(), Ref<DiskInfo>::share(disk));
}

void ProcessInfo::streamOut(std::ostream& out, Format, int indent) const {
    const std::string p(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    out << p << "<ProcessInfo>\n";
    out << p << "\t<SystemName> " << m_sysName << " </SystemName>\n";
    out << p << "\t<XQVersion> " << m_xqVersion << " </XQVersion>\n";
    out << p << "\t<MemberId> " << m_memberId << " </MemberId>\n";
    out << p << "\t<ModuleName> " << m_cmdName << " </ModuleName>\n";
    out << p << "\t<Id> " << m_procId << " </Id>\n";
    out << p << "\t<User> " << m_userName << " </User>\n";
    out << p << "\t<ThreadCount> " << m_threadCount << " </ThreadCount>\n";
    out << p << "\t<ResidentMemory> " << m_resMemSize << " </ResidentMemory>\n";
    out << p << "\t<MemoryLoadPct> " << m_memLoad << " </MemoryLoadPct>\n";
    out << p << "\t<PeakResidentMemory> " << m_peakResMemSize << " </PeakResidentMemory>\n";
    out << p << "\t<PageFileSize> " << m_pageSize << " </PageFileSize>\n";
    out << p << "\t<PeakPageFileSize> " << m_peakPageSize << " </PeakPageFileSize>\n";

    // The optional blocks are composed first, in the caller's stream's
    // number format, and written in one piece.
    std::ostringstream blocks;
    blocks.copyfmt(out);
    if (!m_nicInfoMap->empty()) {
        blocks << p << "\t<NICs> \n";
        for (auto it = m_nicInfoMap->begin(); it != m_nicInfoMap->end(); ++it) {
            const NicInfo* nic = it.value().get();
            blocks << p << "\t\t<NIC>\n";
            blocks << p << "\t\t\t<name> " << nic->getName() << " </name>\n";
            blocks << p << "\t\t\t<octetsIn> " << nic->getIn() << " </octetsIn>\n";
            blocks << p << "\t\t\t<octetsOut> " << nic->getOut() << " </octetsOut>\n";
            blocks << p << "\t\t</NIC>\n";
        }
        blocks << p << "\t</NICs> \n";
    }
    if (!m_diskInfoMap->empty()) {
        blocks << p << "\t<Disks> \n";
        for (auto it = m_diskInfoMap->begin(); it != m_diskInfoMap->end(); ++it) {
            const DiskInfo* disk = it.value().get();
            blocks << p << "\t\t<Disk>\n";
            blocks << p << "\t\t\t<name> " << disk->getName() << " </name>\n";
            blocks << p << "\t\t\t<freeBytes> " << disk->getFree() << " </freeBytes>\n";
            blocks << p << "\t\t\t<usedPct> " << disk->getUsedPct() << " </usedPct>\n";
            blocks << p << "\t\t</Disk>\n";
        }
        blocks << p << "\t</Disks> \n";
    }
    if (m_jvmCommHeapSize > 0) {
        blocks << p << "\t<JVM> \n";
        blocks << p << "\t\t<CommittedHeapSize> " << m_jvmCommHeapSize << " </CommittedHeapSize>\n";
        blocks << p << "\t\t<MaxHeapSize> " << m_jvmMaxHeapSize << " </MaxHeapSize>\n";
        blocks << p << "\t\t<UsedHeapSize> " << m_jvmUsedHeapSize << " </UsedHeapSize>\n";
        blocks << p << "\t\t<CommittedNonHeapSize> " << m_jvmCommNonHeapSize
               << " </CommittedNonHeapSize>\n";
        blocks << p << "\t\t<MaxNonHeapSize> " << m_jvmMaxNonHeapSize << " </MaxNonHeapSize>\n";
        blocks << p << "\t\t<UsedNonHeapSize> " << m_jvmUsedNonHeapSize << " </UsedNonHeapSize>\n";
        blocks << p << "\t\t<FinalizingCount> " << m_jvmFinalizingCount << " </FinalizingCount>\n";
        blocks << p << "\t</JVM> \n";
    }
    out << blocks.str();

    out << p << "\t<CpuLoadPct> " << m_processCpuLoad << " </CpuLoadPct>\n";
    out << p << "\t<CpuCount> " << m_cpuCount << " </CpuCount>\n";
    out << p << "\t<Timestamp> " << m_timestamp << " </Timestamp>\n";
    out << p << "</ProcessInfo>";
}

}  // namespace Core
