#include "core/system/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/TreeMap.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Blob.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/lang/Value.h"
#include "core/system/DiskInfo.h"
#include "core/system/NicInfo.h"
#include "support/Wire.h"

using Core::Blob;
using Core::Decoder;
using Core::DiskInfo;
using Core::Encoder;
using Core::FieldDef;
using Core::HashMap;
using Core::NicInfo;
using Core::ProcessInfo;
using Core::Ref;
using Core::StringValue;
using Core::Value;

namespace {

std::string dump(const ProcessInfo& info, int indent) {
    std::ostringstream out;
    info.streamOut(out, Core::FORMAT_EXPANDED, indent);
    return out.str();
}

std::string encode(const Core::Object& object) {
    Encoder encoder;
    EXPECT_EQ(0, encoder.initialize(16));
    object.serialize(encoder);
    return std::string(encoder.getBuffer(), encoder.getLength());
}

using TestWire::decode;

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

const char* kDefaultDump =
    "<ProcessInfo>\n"
    "\t<SystemName>  </SystemName>\n"
    "\t<XQVersion>  </XQVersion>\n"
    "\t<MemberId>  </MemberId>\n"
    "\t<ModuleName>  </ModuleName>\n"
    "\t<Id>  </Id>\n"
    "\t<User>  </User>\n"
    "\t<ThreadCount> 0 </ThreadCount>\n"
    "\t<ResidentMemory> 0 </ResidentMemory>\n"
    "\t<MemoryLoadPct> 0 </MemoryLoadPct>\n"
    "\t<PeakResidentMemory> 0 </PeakResidentMemory>\n"
    "\t<PageFileSize> 0 </PageFileSize>\n"
    "\t<PeakPageFileSize> 0 </PeakPageFileSize>\n"
    "\t<CpuLoadPct> -1 </CpuLoadPct>\n"
    "\t<CpuCount> 0 </CpuCount>\n"
    "\t<Timestamp>  </Timestamp>\n"
    "</ProcessInfo>";

}  // namespace

// ---- the text dump ---------------------------------------------------------------

TEST(ProcessInfoTest, ADefaultRecordDumpsWithoutOptionalBlocks) {
    Ref<ProcessInfo> info(new ProcessInfo());
    EXPECT_EQ(kDefaultDump, dump(*info, 0));
    ASSERT_TRUE(info->m_nicInfoMap);
    ASSERT_TRUE(info->m_diskInfoMap);
    EXPECT_TRUE(info->m_nicInfoMap->empty());
    EXPECT_FALSE(info->m_processRecord);
}

TEST(ProcessInfoTest, AFullRecordDumpsItsBlocksInNameOrder) {
    Ref<ProcessInfo> info(new ProcessInfo());
    info->m_sysName = "Linux 6.1 x86_64";
    info->m_xqVersion = "1.0.0";
    info->m_memberId = "m1";
    info->m_cmdName = "xq-member -password **** ";
    info->m_procId = "4242";
    info->m_userName = "xq";
    info->m_threadCount = 12;
    info->m_resMemSize = 4096000;
    info->m_memLoad = 12.5;
    info->m_pageSize = 99;
    info->m_processCpuLoad = 100.0 / 3;
    info->m_cpuCount = 4;
    info->m_timestamp = "2024-01-02 03:04:05:7";
    info->m_jvmCommHeapSize = 1;
    info->m_jvmMaxHeapSize = 2;
    info->m_jvmUsedHeapSize = 3;
    info->m_jvmCommNonHeapSize = 4;
    info->m_jvmMaxNonHeapSize = 5;
    info->m_jvmUsedNonHeapSize = 6;
    info->m_jvmFinalizingCount = 7;
    // Added out of order; the dump follows the byte order of the names.
    info->addNicInfo(Ref<NicInfo>(new NicInfo("lo", 5, 6)).get());
    info->addNicInfo(Ref<NicInfo>(new NicInfo("eth1", 3, 4)).get());
    info->addNicInfo(Ref<NicInfo>(new NicInfo("eth0", 1, 18446744073709551615ul)).get());
    info->addDiskInfo(Ref<DiskInfo>(new DiskInfo("/data", 250, 1000)).get());
    info->addDiskInfo(Ref<DiskInfo>(new DiskInfo("/", 1, 3)).get());

    const std::string expected =
        "\t\t<ProcessInfo>\n"
        "\t\t\t<SystemName> Linux 6.1 x86_64 </SystemName>\n"
        "\t\t\t<XQVersion> 1.0.0 </XQVersion>\n"
        "\t\t\t<MemberId> m1 </MemberId>\n"
        "\t\t\t<ModuleName> xq-member -password ****  </ModuleName>\n"
        "\t\t\t<Id> 4242 </Id>\n"
        "\t\t\t<User> xq </User>\n"
        "\t\t\t<ThreadCount> 12 </ThreadCount>\n"
        "\t\t\t<ResidentMemory> 4096000 </ResidentMemory>\n"
        "\t\t\t<MemoryLoadPct> 12.5 </MemoryLoadPct>\n"
        "\t\t\t<PeakResidentMemory> 0 </PeakResidentMemory>\n"
        "\t\t\t<PageFileSize> 99 </PageFileSize>\n"
        "\t\t\t<PeakPageFileSize> 0 </PeakPageFileSize>\n"
        "\t\t\t<NICs> \n"
        "\t\t\t\t<NIC>\n\t\t\t\t\t<name> eth0 </name>\n"
        "\t\t\t\t\t<octetsIn> 1 </octetsIn>\n\t\t\t\t\t<octetsOut> 18446744073709551615 </octetsOut>\n"
        "\t\t\t\t</NIC>\n"
        "\t\t\t\t<NIC>\n\t\t\t\t\t<name> eth1 </name>\n"
        "\t\t\t\t\t<octetsIn> 3 </octetsIn>\n\t\t\t\t\t<octetsOut> 4 </octetsOut>\n"
        "\t\t\t\t</NIC>\n"
        "\t\t\t\t<NIC>\n\t\t\t\t\t<name> lo </name>\n"
        "\t\t\t\t\t<octetsIn> 5 </octetsIn>\n\t\t\t\t\t<octetsOut> 6 </octetsOut>\n"
        "\t\t\t\t</NIC>\n"
        "\t\t\t</NICs> \n"
        "\t\t\t<Disks> \n"
        "\t\t\t\t<Disk>\n\t\t\t\t\t<name> / </name>\n"
        "\t\t\t\t\t<freeBytes> 1 </freeBytes>\n\t\t\t\t\t<usedPct> 66.6667 </usedPct>\n"
        "\t\t\t\t</Disk>\n"
        "\t\t\t\t<Disk>\n\t\t\t\t\t<name> /data </name>\n"
        "\t\t\t\t\t<freeBytes> 250 </freeBytes>\n\t\t\t\t\t<usedPct> 75 </usedPct>\n"
        "\t\t\t\t</Disk>\n"
        "\t\t\t</Disks> \n"
        "\t\t\t<JVM> \n"
        "\t\t\t\t<CommittedHeapSize> 1 </CommittedHeapSize>\n"
        "\t\t\t\t<MaxHeapSize> 2 </MaxHeapSize>\n"
        "\t\t\t\t<UsedHeapSize> 3 </UsedHeapSize>\n"
        "\t\t\t\t<CommittedNonHeapSize> 4 </CommittedNonHeapSize>\n"
        "\t\t\t\t<MaxNonHeapSize> 5 </MaxNonHeapSize>\n"
        "\t\t\t\t<UsedNonHeapSize> 6 </UsedNonHeapSize>\n"
        "\t\t\t\t<FinalizingCount> 7 </FinalizingCount>\n"
        "\t\t\t</JVM> \n"
        "\t\t\t<CpuLoadPct> 33.3333 </CpuLoadPct>\n"
        "\t\t\t<CpuCount> 4 </CpuCount>\n"
        "\t\t\t<Timestamp> 2024-01-02 03:04:05:7 </Timestamp>\n"
        "\t\t</ProcessInfo>";
    EXPECT_EQ(expected, dump(*info, 2));

    // Without committed heap the whole JVM block goes, whatever else is set.
    info->m_jvmCommHeapSize = 0;
    EXPECT_EQ(std::string::npos, dump(*info, 0).find("JVM"));
    info->m_jvmCommHeapSize = -5;
    EXPECT_EQ(std::string::npos, dump(*info, 0).find("JVM"));
}

TEST(ProcessInfoTest, ALaterRecordOfTheSameNameReplacesTheFirst) {
    Ref<ProcessInfo> info(new ProcessInfo());
    info->addDiskInfo(Ref<DiskInfo>(new DiskInfo("/", 1, 2)).get());
    info->addDiskInfo(Ref<DiskInfo>(new DiskInfo("/", 7, 8)).get());
    info->addNicInfo(Ref<NicInfo>(new NicInfo("eth0", 1, 2)).get());
    info->addNicInfo(Ref<NicInfo>(new NicInfo("eth0", 3, 4)).get());
    info->addNicInfo(nullptr);
    ASSERT_EQ(1u, info->m_diskInfoMap->size());
    EXPECT_EQ(7u, (*info->m_diskInfoMap->find("/"))->getFree());
    ASSERT_EQ(1u, info->m_nicInfoMap->size());
    EXPECT_EQ(3u, (*info->m_nicInfoMap->find("eth0"))->getIn());
}

// ---- interface and disk records --------------------------------------------------

TEST(ProcessInfoTest, DiskUsedPercentage) {
    struct {
        unsigned long free, total;
        double used;
    } cases[] = {{250, 1000, 75}, {0, 0, 100}, {5, 0, 100}, {1000, 1000, 0}, {0, 1000, 100}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.used, DiskInfo("/", c.free, c.total).getUsedPct()) << c.free << "/" << c.total;
    EXPECT_DOUBLE_EQ(0, DiskInfo().getUsedPct());
}

TEST(ProcessInfoTest, NicAndDiskWireForms) {
    Ref<NicInfo> nic(new NicInfo("eth0", 258, 1));
    EXPECT_EQ("10" "00000008" "4e6963496e666f00"                    // "NicInfo"
              "0e" "00000005" "6574683000"                          // "eth0"
              "09" "0000000000000102" "09" "0000000000000001" "11",
              hex(encode(*nic)));
    Ref<DiskInfo> disk(new DiskInfo("/", 250, 1000));
    EXPECT_EQ("10" "00000009" "4469736b496e666f00"                  // "DiskInfo"
              "0e" "00000002" "2f00"
              "09" "00000000000000fa" "0a" "42960000" "11",         // 75.0f
              hex(encode(*disk)));

    Ref<NicInfo> nicBack(new NicInfo());
    ASSERT_EQ(0, decode(*nicBack, encode(*nic)));
    EXPECT_EQ(StringValue("eth0"), nicBack->getName());
    EXPECT_EQ(258u, nicBack->getIn());
    EXPECT_EQ(1u, nicBack->getOut());

    // The percentage travels in single precision.
    Ref<DiskInfo> third(new DiskInfo("/d", 2, 3));
    Ref<DiskInfo> diskBack(new DiskInfo());
    ASSERT_EQ(0, decode(*diskBack, encode(*third)));
    EXPECT_EQ(StringValue("/d"), diskBack->getName());
    EXPECT_EQ(2u, diskBack->getFree());
    EXPECT_EQ(static_cast<double>(static_cast<float>(100.0 - 200.0 / 3)), diskBack->getUsedPct());
    EXPECT_NE(third->getUsedPct(), diskBack->getUsedPct());

    // Decoded through the registry, as the disk map column carries it.
    Value v;
    std::string bytes = encode(*disk);
    Decoder decoder(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(0, v.deserialize(decoder, true));
    ASSERT_NE(nullptr, dynamic_cast<DiskInfo*>(v.getObject()));
    EXPECT_DOUBLE_EQ(75, dynamic_cast<DiskInfo*>(v.getObject())->getUsedPct());
}

TEST(ProcessInfoTest, NicAndDiskReadingRefusesOtherForms) {
    Ref<NicInfo> nic(new NicInfo("x", 9, 9));
    // Ends early: the missing members take their defaults.
    ASSERT_EQ(0, decode(*nic, std::string("\x10\x00\x00\x00\x08NicInfo\0\x11", 14)));
    EXPECT_EQ(StringValue(""), nic->getName());
    EXPECT_EQ(0u, nic->getIn());
    EXPECT_EQ(0u, nic->getOut());

    Ref<DiskInfo> disk(new DiskInfo());
    // Another object's name.
    EXPECT_EQ(-1, decode(*disk, encode(NicInfo("eth0", 1, 2))));
    // A member of another kind: the name as a blob.
    EXPECT_EQ(-1, decode(*disk, std::string("\x10\x00\x00\x00\x09" "DiskInfo\0" "\x0d\x00\x00\x00\x01/\x11", 21)));
    // Not an object at all.
    EXPECT_EQ(-1, decode(*disk, std::string("\x0e\x00\x00\x00\x01\0", 6)));
}

// ---- the statistics row ----------------------------------------------------------

namespace {

// The $sys_stats row definition with every column, keyed by member_id.
Ref<Core::TupleDef> statsDef() {
    struct {
        const char* name;
        FieldDef::Type type;
    } columns[] = {
        {"member_id", FieldDef::FIELD_STRING},       {"sys_name", FieldDef::FIELD_STRING},
        {"cmd_name", FieldDef::FIELD_STRING},        {"proc_id", FieldDef::FIELD_STRING},
        {"user_name", FieldDef::FIELD_STRING},       {"thread_count", FieldDef::FIELD_LONG},
        {"res_mem_size", FieldDef::FIELD_LONG},      {"mem_load", FieldDef::FIELD_FLOAT},
        {"peak_res_mem_size", FieldDef::FIELD_LONG}, {"page_size", FieldDef::FIELD_LONG},
        {"peak_page_size", FieldDef::FIELD_LONG},    {"process_cpu_load", FieldDef::FIELD_FLOAT},
        {"cpu_count", FieldDef::FIELD_INTEGER},      {"timestamp", FieldDef::FIELD_STRING},
        {"jvm_comm_heap_size", FieldDef::FIELD_LONG}, {"jvm_max_heap_size", FieldDef::FIELD_LONG},
        {"jvm_used_heap_size", FieldDef::FIELD_LONG}, {"jvm_comm_nonheap_size", FieldDef::FIELD_LONG},
        {"jvm_max_nonheap_size", FieldDef::FIELD_LONG}, {"jvm_used_nonheap_size", FieldDef::FIELD_LONG},
        {"jvm_finalizing_count", FieldDef::FIELD_LONG}, {"nic_map", FieldDef::FIELD_BLOB},
        {"disk_map", FieldDef::FIELD_BLOB},          {"xq_version", FieldDef::FIELD_STRING},
    };
    Ref<Core::TupleDef> def(new Core::TupleDef());
    for (const auto& c : columns) {
        const bool key = std::string(c.name) == "member_id";
        def->putFieldDef(Ref<FieldDef>(new FieldDef(c.name, c.type, !key, false, key)).get());
    }
    Ref<Core::IndexDef> keyDef(new Core::IndexDef());
    keyDef->addFieldName("member_id");
    EXPECT_FALSE(def->build(keyDef.get()));
    return def;
}

Ref<Core::Tuple> row(std::initializer_list<std::pair<const char*, Value>> values) {
    Ref<Core::Tuple> t(new Core::Tuple(statsDef().get()));
    Ref<Core::TreeMap> map(new Core::TreeMap());
    for (const auto& v : values) map->insert(Value(v.first), v.second);
    EXPECT_FALSE(t->fromMap(map.get(), false));
    return t;
}

Value blobOf(const Core::Object& object) {
    std::string bytes = encode(object);
    return Value(Ref<Blob>(new Blob(bytes.data(), bytes.size())));
}

}  // namespace

TEST(ProcessInfoTest, ARecordFromAStatisticsRow) {
    Ref<HashMap> nics(new HashMap());
    nics->insert(Value("eth0"), Value("123;456"));
    nics->insert(Value("lo"), Value(" 7x;"));   // digits up to the first other character
    nics->insert(Value("ppp0"), Value("9"));    // a count that is missing reads as 0
    nics->insert(Value("bad"), Value(5));       // not text: left out
    Ref<HashMap> disks(new HashMap());
    disks->insert(Value("/"), Value(Ref<DiskInfo>(new DiskInfo("/", 250, 1000))));
    disks->insert(Value("/odd"), Value("not a disk"));

    Ref<Core::Tuple> t = row({{"member_id", Value("m1")},
                              {"sys_name", Value("Linux 6.1 x86_64")},
                              {"cmd_name", Value("xq ")},
                              {"proc_id", Value("4242")},
                              {"user_name", Value("xq")},
                              {"thread_count", Value(12L)},
                              {"res_mem_size", Value(4096000L)},
                              {"mem_load", Value(12.5f)},
                              {"peak_res_mem_size", Value(5L)},
                              {"page_size", Value(6L)},
                              {"peak_page_size", Value(7L)},
                              {"process_cpu_load", Value(0.1f)},
                              {"cpu_count", Value(4)},
                              {"timestamp", Value("2024-01-02 03:04:05:7")},
                              {"jvm_comm_heap_size", Value(11L)},
                              {"jvm_max_heap_size", Value(12L)},
                              {"jvm_used_heap_size", Value(13L)},
                              {"jvm_comm_nonheap_size", Value(14L)},
                              {"jvm_max_nonheap_size", Value(15L)},
                              {"jvm_used_nonheap_size", Value(16L)},
                              {"jvm_finalizing_count", Value(17L)},
                              {"nic_map", blobOf(*nics)},
                              {"disk_map", blobOf(*disks)},
                              {"xq_version", Value("1.0.0")}});
    Ref<ProcessInfo> info(new ProcessInfo(t.get()));

    EXPECT_EQ(StringValue("m1"), info->m_memberId);
    EXPECT_EQ(StringValue("Linux 6.1 x86_64"), info->m_sysName);
    EXPECT_EQ(StringValue("xq "), info->m_cmdName);
    EXPECT_EQ(StringValue("4242"), info->m_procId);
    EXPECT_EQ(StringValue("xq"), info->m_userName);
    EXPECT_EQ(StringValue("2024-01-02 03:04:05:7"), info->m_timestamp);
    EXPECT_EQ(StringValue("1.0.0"), info->m_xqVersion);
    EXPECT_EQ(12, info->m_threadCount);
    EXPECT_EQ(4096000, info->m_resMemSize);
    EXPECT_EQ(12.5, info->m_memLoad);
    EXPECT_EQ(5, info->m_peakResMemSize);
    EXPECT_EQ(6, info->m_pageSize);
    EXPECT_EQ(7, info->m_peakPageSize);
    EXPECT_EQ(static_cast<double>(0.1f), info->m_processCpuLoad);  // widened, not re-rounded
    EXPECT_EQ(4, info->m_cpuCount);
    EXPECT_EQ(11, info->m_jvmCommHeapSize);
    EXPECT_EQ(12, info->m_jvmMaxHeapSize);
    EXPECT_EQ(13, info->m_jvmUsedHeapSize);
    EXPECT_EQ(14, info->m_jvmCommNonHeapSize);
    EXPECT_EQ(15, info->m_jvmMaxNonHeapSize);
    EXPECT_EQ(16, info->m_jvmUsedNonHeapSize);
    EXPECT_EQ(17, info->m_jvmFinalizingCount);

    ASSERT_EQ(3u, info->m_nicInfoMap->size());
    const NicInfo* eth0 = info->m_nicInfoMap->find("eth0")->get();
    EXPECT_EQ(123u, eth0->getIn());
    EXPECT_EQ(456u, eth0->getOut());
    EXPECT_EQ(7u, (*info->m_nicInfoMap->find("lo"))->getIn());
    EXPECT_EQ(0u, (*info->m_nicInfoMap->find("lo"))->getOut());
    EXPECT_EQ(9u, (*info->m_nicInfoMap->find("ppp0"))->getIn());
    EXPECT_EQ(0u, (*info->m_nicInfoMap->find("ppp0"))->getOut());

    ASSERT_EQ(1u, info->m_diskInfoMap->size());
    EXPECT_EQ(250u, (*info->m_diskInfoMap->find("/"))->getFree());
    EXPECT_DOUBLE_EQ(75, (*info->m_diskInfoMap->find("/"))->getUsedPct());
    EXPECT_FALSE(info->m_processRecord);
}

TEST(ProcessInfoTest, MissingColumnsKeepTheDefaults) {
    // Only the key; the maps stay empty and the dump is the default one but
    // for the member id.
    Ref<ProcessInfo> info(new ProcessInfo(row({{"member_id", Value("m2")}}).get()));
    std::string expected = kDefaultDump;
    expected.replace(expected.find("<MemberId>  "), 12, "<MemberId> m2 ");
    EXPECT_EQ(expected, dump(*info, 0));

    // Map columns that hold no map are left out.
    Ref<Blob> junk(new Blob("\x05\x01", 2));
    info = new ProcessInfo(row({{"member_id", Value("m3")}, {"nic_map", Value(junk)},
                                {"disk_map", Value(junk)}}).get());
    EXPECT_TRUE(info->m_nicInfoMap->empty());
    EXPECT_TRUE(info->m_diskInfoMap->empty());

    // A row whose definition lacks the columns altogether.
    Ref<Core::TupleDef> small(new Core::TupleDef());
    small->putFieldDef(Ref<FieldDef>(new FieldDef("member_id", FieldDef::FIELD_STRING, false, false, true)).get());
    Ref<Core::IndexDef> keyDef(new Core::IndexDef());
    keyDef->addFieldName("member_id");
    ASSERT_FALSE(small->build(keyDef.get()));
    Ref<Core::Tuple> t(new Core::Tuple(small.get()));
    Ref<Core::TreeMap> values(new Core::TreeMap());
    values->insert(Value("member_id"), Value("m4"));
    ASSERT_FALSE(t->fromMap(values.get(), false));
    info = new ProcessInfo(t.get());
    EXPECT_EQ(StringValue("m4"), info->m_memberId);
    EXPECT_EQ(-1.0, info->m_processCpuLoad);
    EXPECT_EQ(0, info->m_threadCount);
}
