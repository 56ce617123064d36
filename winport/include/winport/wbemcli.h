// The WMI client API: the locator, the namespace services, class and instance objects,
// their enumerators and qualifier sets, and the MOF compiler. Names, ids, values and
// the order of every interface's methods are those of the system's wbemcli.h.
#pragma once

#include <winport/oleauto.h>
#include <winport/unknown.h>

// ---- Enumerations.

typedef enum tag_WBEM_GENUS_TYPE { WBEM_GENUS_CLASS = 1, WBEM_GENUS_INSTANCE = 2 } WBEM_GENUS_TYPE;

typedef enum tag_WBEM_CHANGE_FLAG_TYPE {
  WBEM_FLAG_CREATE_OR_UPDATE = 0,
  WBEM_FLAG_UPDATE_ONLY = 0x1,
  WBEM_FLAG_CREATE_ONLY = 0x2,
  WBEM_FLAG_UPDATE_COMPATIBLE = 0x0,
  WBEM_FLAG_UPDATE_SAFE_MODE = 0x20,
  WBEM_FLAG_UPDATE_FORCE_MODE = 0x40,
  WBEM_MASK_UPDATE_MODE = 0x60,
  WBEM_FLAG_ADVISORY = 0x10000
} WBEM_CHANGE_FLAG_TYPE;

typedef enum tag_WBEM_GENERIC_FLAG_TYPE {
  WBEM_FLAG_RETURN_IMMEDIATELY = 0x10,
  WBEM_FLAG_RETURN_WBEM_COMPLETE = 0,
  WBEM_FLAG_BIDIRECTIONAL = 0,
  WBEM_FLAG_FORWARD_ONLY = 0x20,
  WBEM_FLAG_NO_ERROR_OBJECT = 0x40,
  WBEM_FLAG_RETURN_ERROR_OBJECT = 0,
  WBEM_FLAG_SEND_STATUS = 0x80,
  WBEM_FLAG_DONT_SEND_STATUS = 0,
  WBEM_FLAG_ENSURE_LOCATABLE = 0x100,
  WBEM_FLAG_DIRECT_READ = 0x200,
  WBEM_FLAG_SEND_ONLY_SELECTED = 0,
  WBEM_RETURN_WHEN_COMPLETE = 0,
  WBEM_RETURN_IMMEDIATELY = 0x10,
  WBEM_MASK_RESERVED_FLAGS = 0x1f000,
  WBEM_FLAG_USE_AMENDED_QUALIFIERS = 0x20000,
  WBEM_FLAG_STRONG_VALIDATION = 0x100000
} WBEM_GENERIC_FLAG_TYPE;

typedef enum tag_WBEM_STATUS_TYPE {
  WBEM_STATUS_COMPLETE = 0,
  WBEM_STATUS_REQUIREMENTS = 1,
  WBEM_STATUS_PROGRESS = 2,
  WBEM_STATUS_LOGGING_INFORMATION = 0x100,
  WBEM_STATUS_LOGGING_INFORMATION_PROVIDER = 0x200,
  WBEM_STATUS_LOGGING_INFORMATION_HOST = 0x400,
  WBEM_STATUS_LOGGING_INFORMATION_REPOSITORY = 0x800,
  WBEM_STATUS_LOGGING_INFORMATION_ESS = 0x1000
} WBEM_STATUS_TYPE;

typedef enum tag_WBEM_TIMEOUT_TYPE {
  WBEM_NO_WAIT = 0,
  WBEM_INFINITE = 0xffffffff
} WBEM_TIMEOUT_TYPE;

typedef enum tag_WBEM_CONDITION_FLAG_TYPE {
  WBEM_FLAG_ALWAYS = 0,
  WBEM_FLAG_ONLY_IF_TRUE = 0x1,
  WBEM_FLAG_ONLY_IF_FALSE = 0x2,
  WBEM_FLAG_ONLY_IF_IDENTICAL = 0x3,
  WBEM_MASK_PRIMARY_CONDITION = 0x3,
  WBEM_FLAG_KEYS_ONLY = 0x4,
  WBEM_FLAG_REFS_ONLY = 0x8,
  WBEM_FLAG_LOCAL_ONLY = 0x10,
  WBEM_FLAG_PROPAGATED_ONLY = 0x20,
  WBEM_FLAG_SYSTEM_ONLY = 0x30,
  WBEM_FLAG_NONSYSTEM_ONLY = 0x40,
  WBEM_MASK_CONDITION_ORIGIN = 0x70,
  WBEM_FLAG_CLASS_OVERRIDES_ONLY = 0x100,
  WBEM_FLAG_CLASS_LOCAL_AND_OVERRIDES = 0x200,
  WBEM_MASK_CLASS_CONDITION = 0x300
} WBEM_CONDITION_FLAG_TYPE;

typedef enum tag_WBEM_FLAVOR_TYPE {
  WBEM_FLAVOR_DONT_PROPAGATE = 0,
  WBEM_FLAVOR_FLAG_PROPAGATE_TO_INSTANCE = 0x1,
  WBEM_FLAVOR_FLAG_PROPAGATE_TO_DERIVED_CLASS = 0x2,
  WBEM_FLAVOR_MASK_PROPAGATION = 0xf,
  WBEM_FLAVOR_OVERRIDABLE = 0,
  WBEM_FLAVOR_NOT_OVERRIDABLE = 0x10,
  WBEM_FLAVOR_MASK_PERMISSIONS = 0x10,
  WBEM_FLAVOR_ORIGIN_LOCAL = 0,
  WBEM_FLAVOR_ORIGIN_PROPAGATED = 0x20,
  WBEM_FLAVOR_ORIGIN_SYSTEM = 0x40,
  WBEM_FLAVOR_MASK_ORIGIN = 0x60,
  WBEM_FLAVOR_NOT_AMENDED = 0,
  WBEM_FLAVOR_AMENDED = 0x80,
  WBEM_FLAVOR_MASK_AMENDED = 0x80
} WBEM_FLAVOR_TYPE;

typedef enum tag_WBEM_QUERY_FLAG_TYPE {
  WBEM_FLAG_DEEP = 0,
  WBEM_FLAG_SHALLOW = 1,
  WBEM_FLAG_PROTOTYPE = 2
} WBEM_QUERY_FLAG_TYPE;

typedef enum tag_WBEM_SECURITY_FLAGS {
  WBEM_ENABLE = 1,
  WBEM_METHOD_EXECUTE = 2,
  WBEM_FULL_WRITE_REP = 4,
  WBEM_PARTIAL_WRITE_REP = 8,
  WBEM_WRITE_PROVIDER = 0x10,
  WBEM_REMOTE_ACCESS = 0x20,
  WBEM_RIGHT_SUBSCRIBE = 0x40,
  WBEM_RIGHT_PUBLISH = 0x80
} WBEM_SECURITY_FLAGS;

typedef enum tag_WBEM_LIMITATION_FLAG_TYPE {
  WBEM_FLAG_EXCLUDE_OBJECT_QUALIFIERS = 0x10,
  WBEM_FLAG_EXCLUDE_PROPERTY_QUALIFIERS = 0x20
} WBEM_LIMITATION_FLAG_TYPE;

typedef enum tag_WBEM_TEXT_FLAG_TYPE { WBEM_FLAG_NO_FLAVORS = 0x1 } WBEM_TEXT_FLAG_TYPE;

typedef enum tag_WBEM_COMPARISON_FLAG {
  WBEM_COMPARISON_INCLUDE_ALL = 0,
  WBEM_FLAG_IGNORE_QUALIFIERS = 0x1,
  WBEM_FLAG_IGNORE_OBJECT_SOURCE = 0x2,
  WBEM_FLAG_IGNORE_DEFAULT_VALUES = 0x4,
  WBEM_FLAG_IGNORE_CLASS = 0x8,
  WBEM_FLAG_IGNORE_CASE = 0x10,
  WBEM_FLAG_IGNORE_FLAVOR = 0x20
} WBEM_COMPARISON_FLAG;

typedef enum tag_WBEM_LOCKING { WBEM_FLAG_ALLOW_READ = 0x1 } WBEM_LOCKING_FLAG_TYPE;

typedef enum tag_CIMTYPE_ENUMERATION {
  CIM_ILLEGAL = 0xfff,
  CIM_EMPTY = 0,
  CIM_SINT8 = 16,
  CIM_UINT8 = 17,
  CIM_SINT16 = 2,
  CIM_UINT16 = 18,
  CIM_SINT32 = 3,
  CIM_UINT32 = 19,
  CIM_SINT64 = 20,
  CIM_UINT64 = 21,
  CIM_REAL32 = 4,
  CIM_REAL64 = 5,
  CIM_BOOLEAN = 11,
  CIM_STRING = 8,
  CIM_DATETIME = 101,
  CIM_REFERENCE = 102,
  CIM_CHAR16 = 103,
  CIM_OBJECT = 13,
  CIM_FLAG_ARRAY = 0x2000
} CIMTYPE_ENUMERATION;

typedef enum tag_WBEM_LIMITS {
  WBEM_MAX_IDENTIFIER = 0x1000,
  WBEM_MAX_QUERY = 0x4000,
  WBEM_MAX_PATH = 0x2000,
  WBEM_MAX_OBJECT_NESTING = 64,
  WBEM_MAX_USER_PROPERTIES = 1024
} WBEM_LIMITS;

typedef enum tag_WBEMSTATUS {
  WBEM_NO_ERROR = 0,
  WBEM_S_NO_ERROR = 0,
  WBEM_S_SAME = 0,
  WBEM_S_FALSE = 1,
  WBEM_S_ALREADY_EXISTS = 0x40001,
  WBEM_S_RESET_TO_DEFAULT = 0x40002,
  WBEM_S_DIFFERENT = 0x40003,
  WBEM_S_TIMEDOUT = 0x40004,
  WBEM_S_NO_MORE_DATA = 0x40005,
  WBEM_S_OPERATION_CANCELLED = 0x40006,
  WBEM_S_PENDING = 0x40007,
  WBEM_S_DUPLICATE_OBJECTS = 0x40008,
  WBEM_S_ACCESS_DENIED = 0x40009,
  WBEM_S_PARTIAL_RESULTS = 0x40010,
  WBEM_S_SOURCE_NOT_AVAILABLE = 0x40017,
  WBEM_E_FAILED = 0x80041001,
  WBEM_E_NOT_FOUND = 0x80041002,
  WBEM_E_ACCESS_DENIED = 0x80041003,
  WBEM_E_PROVIDER_FAILURE = 0x80041004,
  WBEM_E_TYPE_MISMATCH = 0x80041005,
  WBEM_E_OUT_OF_MEMORY = 0x80041006,
  WBEM_E_INVALID_CONTEXT = 0x80041007,
  WBEM_E_INVALID_PARAMETER = 0x80041008,
  WBEM_E_NOT_AVAILABLE = 0x80041009,
  WBEM_E_CRITICAL_ERROR = 0x8004100a,
  WBEM_E_INVALID_STREAM = 0x8004100b,
  WBEM_E_NOT_SUPPORTED = 0x8004100c,
  WBEM_E_INVALID_SUPERCLASS = 0x8004100d,
  WBEM_E_INVALID_NAMESPACE = 0x8004100e,
  WBEM_E_INVALID_OBJECT = 0x8004100f,
  WBEM_E_INVALID_CLASS = 0x80041010,
  WBEM_E_PROVIDER_NOT_FOUND = 0x80041011,
  WBEM_E_INVALID_PROVIDER_REGISTRATION = 0x80041012,
  WBEM_E_PROVIDER_LOAD_FAILURE = 0x80041013,
  WBEM_E_INITIALIZATION_FAILURE = 0x80041014,
  WBEM_E_TRANSPORT_FAILURE = 0x80041015,
  WBEM_E_INVALID_OPERATION = 0x80041016,
  WBEM_E_INVALID_QUERY = 0x80041017,
  WBEM_E_INVALID_QUERY_TYPE = 0x80041018,
  WBEM_E_ALREADY_EXISTS = 0x80041019,
  WBEM_E_OVERRIDE_NOT_ALLOWED = 0x8004101a,
  WBEM_E_PROPAGATED_QUALIFIER = 0x8004101b,
  WBEM_E_PROPAGATED_PROPERTY = 0x8004101c,
  WBEM_E_UNEXPECTED = 0x8004101d,
  WBEM_E_ILLEGAL_OPERATION = 0x8004101e,
  WBEM_E_CANNOT_BE_KEY = 0x8004101f,
  WBEM_E_INCOMPLETE_CLASS = 0x80041020,
  WBEM_E_INVALID_SYNTAX = 0x80041021,
  WBEM_E_NONDECORATED_OBJECT = 0x80041022,
  WBEM_E_READ_ONLY = 0x80041023,
  WBEM_E_PROVIDER_NOT_CAPABLE = 0x80041024,
  WBEM_E_CLASS_HAS_CHILDREN = 0x80041025,
  WBEM_E_CLASS_HAS_INSTANCES = 0x80041026,
  WBEM_E_QUERY_NOT_IMPLEMENTED = 0x80041027,
  WBEM_E_ILLEGAL_NULL = 0x80041028,
  WBEM_E_INVALID_QUALIFIER_TYPE = 0x80041029,
  WBEM_E_INVALID_PROPERTY_TYPE = 0x8004102a,
  WBEM_E_VALUE_OUT_OF_RANGE = 0x8004102b,
  WBEM_E_CANNOT_BE_SINGLETON = 0x8004102c,
  WBEM_E_INVALID_CIM_TYPE = 0x8004102d,
  WBEM_E_INVALID_METHOD = 0x8004102e,
  WBEM_E_INVALID_METHOD_PARAMETERS = 0x8004102f,
  WBEM_E_SYSTEM_PROPERTY = 0x80041030,
  WBEM_E_INVALID_PROPERTY = 0x80041031,
  WBEM_E_CALL_CANCELLED = 0x80041032,
  WBEM_E_SHUTTING_DOWN = 0x80041033,
  WBEM_E_PROPAGATED_METHOD = 0x80041034,
  WBEM_E_UNSUPPORTED_PARAMETER = 0x80041035,
  WBEM_E_MISSING_PARAMETER_ID = 0x80041036,
  WBEM_E_INVALID_PARAMETER_ID = 0x80041037,
  WBEM_E_NONCONSECUTIVE_PARAMETER_IDS = 0x80041038,
  WBEM_E_PARAMETER_ID_ON_RETVAL = 0x80041039,
  WBEM_E_INVALID_OBJECT_PATH = 0x8004103a,
  WBEM_E_OUT_OF_DISK_SPACE = 0x8004103b,
  WBEM_E_BUFFER_TOO_SMALL = 0x8004103c,
  WBEM_E_UNSUPPORTED_PUT_EXTENSION = 0x8004103d,
  WBEM_E_UNKNOWN_OBJECT_TYPE = 0x8004103e,
  WBEM_E_UNKNOWN_PACKET_TYPE = 0x8004103f,
  WBEM_E_MARSHAL_VERSION_MISMATCH = 0x80041040,
  WBEM_E_MARSHAL_INVALID_SIGNATURE = 0x80041041,
  WBEM_E_INVALID_QUALIFIER = 0x80041042,
  WBEM_E_INVALID_DUPLICATE_PARAMETER = 0x80041043,
  WBEM_E_TOO_MUCH_DATA = 0x80041044,
  WBEM_E_SERVER_TOO_BUSY = 0x80041045,
  WBEM_E_INVALID_FLAVOR = 0x80041046,
  WBEM_E_CIRCULAR_REFERENCE = 0x80041047,
  WBEM_E_UNSUPPORTED_CLASS_UPDATE = 0x80041048,
  WBEM_E_CANNOT_CHANGE_KEY_INHERITANCE = 0x80041049,
  WBEM_E_CANNOT_CHANGE_INDEX_INHERITANCE = 0x80041050,
  WBEM_E_TOO_MANY_PROPERTIES = 0x80041051,
  WBEM_E_UPDATE_TYPE_MISMATCH = 0x80041052,
  WBEM_E_UPDATE_OVERRIDE_NOT_ALLOWED = 0x80041053,
  WBEM_E_UPDATE_PROPAGATED_METHOD = 0x80041054,
  WBEM_E_METHOD_NOT_IMPLEMENTED = 0x80041055,
  WBEM_E_METHOD_DISABLED = 0x80041056,
  WBEM_E_REFRESHER_BUSY = 0x80041057,
  WBEM_E_UNPARSABLE_QUERY = 0x80041058,
  WBEM_E_NOT_EVENT_CLASS = 0x80041059,
  WBEM_E_MISSING_GROUP_WITHIN = 0x8004105a,
  WBEM_E_MISSING_AGGREGATION_LIST = 0x8004105b,
  WBEM_E_PROPERTY_NOT_AN_OBJECT = 0x8004105c,
  WBEM_E_AGGREGATING_BY_OBJECT = 0x8004105d,
  WBEM_E_UNINTERPRETABLE_PROVIDER_QUERY = 0x8004105f,
  WBEM_E_BACKUP_RESTORE_WINMGMT_RUNNING = 0x80041060,
  WBEM_E_QUEUE_OVERFLOW = 0x80041061,
  WBEM_E_PRIVILEGE_NOT_HELD = 0x80041062,
  WBEM_E_INVALID_OPERATOR = 0x80041063,
  WBEM_E_LOCAL_CREDENTIALS = 0x80041064,
  WBEM_E_CANNOT_BE_ABSTRACT = 0x80041065,
  WBEM_E_AMENDED_OBJECT = 0x80041066,
  WBEM_E_CLIENT_TOO_SLOW = 0x80041067,
  WBEM_E_NULL_SECURITY_DESCRIPTOR = 0x80041068,
  WBEM_E_TIMED_OUT = 0x80041069,
  WBEM_E_INVALID_ASSOCIATION = 0x8004106a,
  WBEM_E_AMBIGUOUS_OPERATION = 0x8004106b,
  WBEM_E_QUOTA_VIOLATION = 0x8004106c,
  WBEM_E_RESERVED_001 = 0x8004106d,
  WBEM_E_RESERVED_002 = 0x8004106e,
  WBEM_E_UNSUPPORTED_LOCALE = 0x8004106f,
  WBEM_E_HANDLE_OUT_OF_DATE = 0x80041070,
  WBEM_E_CONNECTION_FAILED = 0x80041071,
  WBEM_E_INVALID_HANDLE_REQUEST = 0x80041072,
  WBEM_E_PROPERTY_NAME_TOO_WIDE = 0x80041073,
  WBEM_E_CLASS_NAME_TOO_WIDE = 0x80041074,
  WBEM_E_METHOD_NAME_TOO_WIDE = 0x80041075,
  WBEM_E_QUALIFIER_NAME_TOO_WIDE = 0x80041076,
  WBEM_E_RERUN_COMMAND = 0x80041077,
  WBEM_E_DATABASE_VER_MISMATCH = 0x80041078,
  WBEM_E_VETO_DELETE = 0x80041079,
  WBEM_E_VETO_PUT = 0x8004107a,
  WBEM_E_INVALID_LOCALE = 0x80041080,
  WBEM_E_PROVIDER_SUSPENDED = 0x80041081,
  WBEM_E_SYNCHRONIZATION_REQUIRED = 0x80041082,
  WBEM_E_NO_SCHEMA = 0x80041083,
  WBEM_E_PROVIDER_ALREADY_REGISTERED = 0x80041084,
  WBEM_E_PROVIDER_NOT_REGISTERED = 0x80041085,
  WBEM_E_FATAL_TRANSPORT_ERROR = 0x80041086,
  WBEM_E_ENCRYPTED_CONNECTION_REQUIRED = 0x80041087,
  WBEM_E_PROVIDER_TIMED_OUT = 0x80041088,
  WBEM_E_NO_KEY = 0x80041089,
  WBEM_E_PROVIDER_DISABLED = 0x8004108a,
  WBEMESS_E_REGISTRATION_TOO_BROAD = 0x80042001,
  WBEMESS_E_REGISTRATION_TOO_PRECISE = 0x80042002,
  WBEMESS_E_AUTHZ_NOT_PRIVILEGED = 0x80042003,
  WBEMMOF_E_EXPECTED_QUALIFIER_NAME = 0x80044001,
  WBEMMOF_E_EXPECTED_SEMI = 0x80044002,
  WBEMMOF_E_EXPECTED_OPEN_BRACE = 0x80044003,
  WBEMMOF_E_EXPECTED_CLOSE_BRACE = 0x80044004,
  WBEMMOF_E_EXPECTED_CLOSE_BRACKET = 0x80044005,
  WBEMMOF_E_EXPECTED_CLOSE_PAREN = 0x80044006,
  WBEMMOF_E_ILLEGAL_CONSTANT_VALUE = 0x80044007,
  WBEMMOF_E_EXPECTED_TYPE_IDENTIFIER = 0x80044008,
  WBEMMOF_E_EXPECTED_OPEN_PAREN = 0x80044009,
  WBEMMOF_E_UNRECOGNIZED_TOKEN = 0x8004400a,
  WBEMMOF_E_UNRECOGNIZED_TYPE = 0x8004400b,
  WBEMMOF_E_EXPECTED_PROPERTY_NAME = 0x8004400c,
  WBEMMOF_E_TYPEDEF_NOT_SUPPORTED = 0x8004400d,
  WBEMMOF_E_UNEXPECTED_ALIAS = 0x8004400e,
  WBEMMOF_E_UNEXPECTED_ARRAY_INIT = 0x8004400f,
  WBEMMOF_E_INVALID_AMENDMENT_SYNTAX = 0x80044010,
  WBEMMOF_E_INVALID_DUPLICATE_AMENDMENT = 0x80044011,
  WBEMMOF_E_INVALID_PRAGMA = 0x80044012,
  WBEMMOF_E_INVALID_NAMESPACE_SYNTAX = 0x80044013,
  WBEMMOF_E_EXPECTED_CLASS_NAME = 0x80044014,
  WBEMMOF_E_TYPE_MISMATCH = 0x80044015,
  WBEMMOF_E_EXPECTED_ALIAS_NAME = 0x80044016,
  WBEMMOF_E_INVALID_CLASS_DECLARATION = 0x80044017,
  WBEMMOF_E_INVALID_INSTANCE_DECLARATION = 0x80044018,
  WBEMMOF_E_EXPECTED_DOLLAR = 0x80044019,
  WBEMMOF_E_CIMTYPE_QUALIFIER = 0x8004401a,
  WBEMMOF_E_DUPLICATE_PROPERTY = 0x8004401b,
  WBEMMOF_E_INVALID_NAMESPACE_SPECIFICATION = 0x8004401c,
  WBEMMOF_E_OUT_OF_RANGE = 0x8004401d,
  WBEMMOF_E_INVALID_FILE = 0x8004401e,
  WBEMMOF_E_ALIASES_IN_EMBEDDED = 0x8004401f,
  WBEMMOF_E_NULL_ARRAY_ELEM = 0x80044020,
  WBEMMOF_E_DUPLICATE_QUALIFIER = 0x80044021,
  WBEMMOF_E_EXPECTED_FLAVOR_TYPE = 0x80044022,
  WBEMMOF_E_INCOMPATIBLE_FLAVOR_TYPES = 0x80044023,
  WBEMMOF_E_MULTIPLE_ALIASES = 0x80044024,
  WBEMMOF_E_INCOMPATIBLE_FLAVOR_TYPES2 = 0x80044025,
  WBEMMOF_E_NO_ARRAYS_RETURNED = 0x80044026,
  WBEMMOF_E_MUST_BE_IN_OR_OUT = 0x80044027,
  WBEMMOF_E_INVALID_FLAGS_SYNTAX = 0x80044028,
  WBEMMOF_E_EXPECTED_BRACE_OR_BAD_TYPE = 0x80044029,
  WBEMMOF_E_UNSUPPORTED_CIMV22_QUAL_VALUE = 0x8004402a,
  WBEMMOF_E_UNSUPPORTED_CIMV22_DATA_TYPE = 0x8004402b,
  WBEMMOF_E_INVALID_DELETEINSTANCE_SYNTAX = 0x8004402c,
  WBEMMOF_E_INVALID_QUALIFIER_SYNTAX = 0x8004402d,
  WBEMMOF_E_QUALIFIER_USED_OUTSIDE_SCOPE = 0x8004402e,
  WBEMMOF_E_ERROR_CREATING_TEMP_FILE = 0x8004402f,
  WBEMMOF_E_ERROR_INVALID_INCLUDE_FILE = 0x80044030,
  WBEMMOF_E_INVALID_DELETECLASS_SYNTAX = 0x80044031
} WBEMSTATUS;

typedef enum tag_WBEM_COMPILER_OPTIONS {
  WBEM_FLAG_CHECK_ONLY = 0x1,
  WBEM_FLAG_AUTORECOVER = 0x2,
  WBEM_FLAG_WMI_CHECK = 0x4,
  WBEM_FLAG_CONSOLE_PRINT = 0x8,
  WBEM_FLAG_DONT_ADD_TO_LIST = 0x10,
  WBEM_FLAG_SPLIT_FILES = 0x20,
  WBEM_FLAG_STORE_FILE = 0x100
} WBEM_COMPILER_OPTIONS;

typedef enum tag_WBEM_CONNECT_OPTIONS {
  WBEM_FLAG_CONNECT_REPOSITORY_ONLY = 0x40,
  WBEM_FLAG_CONNECT_USE_MAX_WAIT = 0x80,
  WBEM_FLAG_CONNECT_PROVIDERS = 0x100
} WBEM_CONNECT_OPTIONS;

typedef struct tag_CompileStatusInfo {
  LONG lPhaseError;
  HRESULT hRes;
  LONG ObjectNum;
  LONG FirstLine;
  LONG LastLine;
  DWORD dwOutFlags;
} WBEM_COMPILE_STATUS_INFO;

typedef LONG CIMTYPE;

// ---- Interfaces.

struct IWbemClassObject;
struct IWbemServices;
struct IWbemObjectSink;

struct IWbemQualifierSet : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal,
                                        LONG* plFlavor) = 0;
  virtual HRESULT STDMETHODCALLTYPE Put(LPCWSTR wszName, VARIANT* pVal, LONG lFlavor) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR wszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(LONG lFlags, SAFEARRAY** pNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG lFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Next(LONG lFlags, BSTR* pstrName, VARIANT* pVal,
                                         LONG* plFlavor) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndEnumeration() = 0;
};
WINPORT_DEFINE_UUID(IWbemQualifierSet, 0xdc12a680, 0x737f, 0x11cf, 0x88, 0x4d, 0x00, 0xaa, 0x00,
                    0x4b, 0x2e, 0x24);

struct IWbemClassObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet** ppQualSet) = 0;
  virtual HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType,
                                        LONG* plFlavor) = 0;
  virtual HRESULT STDMETHODCALLTYPE Put(LPCWSTR wszName, LONG lFlags, VARIANT* pVal,
                                        CIMTYPE Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR wszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR wszQualifierName, LONG lFlags,
                                             VARIANT* pQualifierVal, SAFEARRAY** pNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG lEnumFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Next(LONG lFlags, BSTR* strName, VARIANT* pVal, CIMTYPE* pType,
                                         LONG* plFlavor) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndEnumeration() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR wszProperty,
                                                            IWbemQualifierSet** ppQualSet) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject** ppCopy) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectText(LONG lFlags, BSTR* pstrObjectText) = 0;
  virtual HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG lFlags,
                                                      IWbemClassObject** ppNewClass) = 0;
  virtual HRESULT STDMETHODCALLTYPE SpawnInstance(LONG lFlags,
                                                  IWbemClassObject** ppNewInstance) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareTo(LONG lFlags, IWbemClassObject* pCompareTo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR wszName, BSTR* pstrClassName) = 0;
  virtual HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR strAncestor) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR wszName, LONG lFlags,
                                              IWbemClassObject** ppInSignature,
                                              IWbemClassObject** ppOutSignature) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR wszName, LONG lFlags,
                                              IWbemClassObject* pInSignature,
                                              IWbemClassObject* pOutSignature) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR wszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG lEnumFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE NextMethod(LONG lFlags, BSTR* pstrName,
                                               IWbemClassObject** ppInSignature,
                                               IWbemClassObject** ppOutSignature) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndMethodEnumeration() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR wszMethod,
                                                          IWbemQualifierSet** ppQualSet) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR wszMethodName, BSTR* pstrClassName) = 0;
};
WINPORT_DEFINE_UUID(IWbemClassObject, 0xdc12a681, 0x737f, 0x11cf, 0x88, 0x4d, 0x00, 0xaa, 0x00,
                    0x4b, 0x2e, 0x24);

struct IWbemObjectSink : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Indicate(LONG lObjectCount, IWbemClassObject** apObjArray) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStatus(LONG lFlags, HRESULT hResult, BSTR strParam,
                                              IWbemClassObject* pObjParam) = 0;
};
WINPORT_DEFINE_UUID(IWbemObjectSink, 0x7c857801, 0x7381, 0x11cf, 0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b,
                    0x2e, 0x24);

struct IEnumWbemClassObject : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects,
                                         ULONG* puReturned) = 0;
  virtual HRESULT STDMETHODCALLTYPE NextAsync(ULONG uCount, IWbemObjectSink* pSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(LONG lTimeout, ULONG nCount) = 0;
};
WINPORT_DEFINE_UUID(IEnumWbemClassObject, 0x027947e1, 0xd731, 0x11ce, 0xa3, 0x57, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x01);

struct IWbemContext : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Clone(IWbemContext** ppNewCopy) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(LONG lFlags, SAFEARRAY** pNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG lFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Next(LONG lFlags, BSTR* pstrName, VARIANT* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndEnumeration() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR wszName, LONG lFlags, VARIANT* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(LPCWSTR wszName, LONG lFlags, VARIANT* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteValue(LPCWSTR wszName, LONG lFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteAll() = 0;
};
WINPORT_DEFINE_UUID(IWbemContext, 0x44aca674, 0xe8fc, 0x11d0, 0xa0, 0x7c, 0x00, 0xc0, 0x4f, 0xb6,
                    0x88, 0x20);

struct IWbemCallResult : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetResultObject(LONG lTimeout,
                                                    IWbemClassObject** ppResultObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResultString(LONG lTimeout, BSTR* pstrResultString) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResultServices(LONG lTimeout,
                                                      IWbemServices** ppServices) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCallStatus(LONG lTimeout, LONG* plStatus) = 0;
};
WINPORT_DEFINE_UUID(IWbemCallResult, 0x44aca675, 0xe8fc, 0x11d0, 0xa0, 0x7c, 0x00, 0xc0, 0x4f, 0xb6,
                    0x88, 0x20);

struct IWbemServices : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR strNamespace, LONG lFlags,
                                                  IWbemContext* pCtx,
                                                  IWbemServices** ppWorkingNamespace,
                                                  IWbemCallResult** ppResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink* pSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG lFlags,
                                                    IWbemObjectSink** ppResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObject(const BSTR strObjectPath, LONG lFlags,
                                              IWbemContext* pCtx, IWbemClassObject** ppObject,
                                              IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR strObjectPath, LONG lFlags,
                                                   IWbemContext* pCtx,
                                                   IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject* pObject, LONG lFlags,
                                             IWbemContext* pCtx,
                                             IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject* pObject, LONG lFlags,
                                                  IWbemContext* pCtx,
                                                  IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR strClass, LONG lFlags,
                                                IWbemContext* pCtx,
                                                IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR strClass, LONG lFlags,
                                                     IWbemContext* pCtx,
                                                     IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR strSuperclass, LONG lFlags,
                                                    IWbemContext* pCtx,
                                                    IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR strSuperclass, LONG lFlags,
                                                         IWbemContext* pCtx,
                                                         IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject* pInst, LONG lFlags,
                                                IWbemContext* pCtx,
                                                IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject* pInst, LONG lFlags,
                                                     IWbemContext* pCtx,
                                                     IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR strObjectPath, LONG lFlags,
                                                   IWbemContext* pCtx,
                                                   IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR strObjectPath, LONG lFlags,
                                                        IWbemContext* pCtx,
                                                        IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR strFilter, LONG lFlags,
                                                       IWbemContext* pCtx,
                                                       IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR strFilter, LONG lFlags,
                                                            IWbemContext* pCtx,
                                                            IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR strQueryLanguage, const BSTR strQuery,
                                              LONG lFlags, IWbemContext* pCtx,
                                              IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR strQueryLanguage, const BSTR strQuery,
                                                   LONG lFlags, IWbemContext* pCtx,
                                                   IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR strQueryLanguage,
                                                          const BSTR strQuery, LONG lFlags,
                                                          IWbemContext* pCtx,
                                                          IEnumWbemClassObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  ExecNotificationQueryAsync(const BSTR strQueryLanguage, const BSTR strQuery, LONG lFlags,
                             IWbemContext* pCtx, IWbemObjectSink* pResponseHandler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR strObjectPath, const BSTR strMethodName,
                                               LONG lFlags, IWbemContext* pCtx,
                                               IWbemClassObject* pInParams,
                                               IWbemClassObject** ppOutParams,
                                               IWbemCallResult** ppCallResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR strObjectPath,
                                                    const BSTR strMethodName, LONG lFlags,
                                                    IWbemContext* pCtx, IWbemClassObject* pInParams,
                                                    IWbemObjectSink* pResponseHandler) = 0;
};
WINPORT_DEFINE_UUID(IWbemServices, 0x9556dc99, 0x828c, 0x11cf, 0xa3, 0x7e, 0x00, 0xaa, 0x00, 0x32,
                    0x40, 0xc7);

struct IWbemLocator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR strNetworkResource, const BSTR strUser,
                                                  const BSTR strPassword, const BSTR strLocale,
                                                  LONG lSecurityFlags, const BSTR strAuthority,
                                                  IWbemContext* pCtx,
                                                  IWbemServices** ppNamespace) = 0;
};
WINPORT_DEFINE_UUID(IWbemLocator, 0xdc12a687, 0x737f, 0x11cf, 0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b,
                    0x2e, 0x24);

struct IMofCompiler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CompileFile(LPWSTR FileName, LPWSTR ServerAndNamespace,
                                                LPWSTR User, LPWSTR Authority, LPWSTR Password,
                                                LONG lOptionFlags, LONG lClassFlags,
                                                LONG lInstanceFlags,
                                                WBEM_COMPILE_STATUS_INFO* pInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompileBuffer(LONG BuffSize, BYTE* pBuffer,
                                                  LPWSTR ServerAndNamespace, LPWSTR User,
                                                  LPWSTR Authority, LPWSTR Password,
                                                  LONG lOptionFlags, LONG lClassFlags,
                                                  LONG lInstanceFlags,
                                                  WBEM_COMPILE_STATUS_INFO* pInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateBMOF(LPWSTR TextFileName, LPWSTR BMOFFileName,
                                               LPWSTR ServerAndNamespace, LONG lOptionFlags,
                                               LONG lClassFlags, LONG lInstanceFlags,
                                               WBEM_COMPILE_STATUS_INFO* pInfo) = 0;
};
WINPORT_DEFINE_UUID(IMofCompiler, 0x6daf974e, 0x2e37, 0x11d2, 0xae, 0xc9, 0x00, 0xc0, 0x4f, 0xb6,
                    0x88, 0x20);

inline constexpr IID IID_IWbemQualifierSet = __uuidof(IWbemQualifierSet);
inline constexpr IID IID_IWbemClassObject = __uuidof(IWbemClassObject);
inline constexpr IID IID_IWbemObjectSink = __uuidof(IWbemObjectSink);
inline constexpr IID IID_IEnumWbemClassObject = __uuidof(IEnumWbemClassObject);
inline constexpr IID IID_IWbemContext = __uuidof(IWbemContext);
inline constexpr IID IID_IWbemCallResult = __uuidof(IWbemCallResult);
inline constexpr IID IID_IWbemServices = __uuidof(IWbemServices);
inline constexpr IID IID_IWbemLocator = __uuidof(IWbemLocator);
inline constexpr IID IID_IMofCompiler = __uuidof(IMofCompiler);

// ---- Classes.

inline constexpr CLSID CLSID_WbemLocator = {
    0x4590f811, 0x1d3a, 0x11d0, {0x89, 0x1f, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}};
inline constexpr CLSID CLSID_WbemClassObject = {
    0x9a653086, 0x174f, 0x11d2, {0xb5, 0xf9, 0x00, 0x10, 0x4b, 0x70, 0x3e, 0xfd}};
inline constexpr CLSID CLSID_WbemContext = {
    0x674b6698, 0xee92, 0x11d0, {0xad, 0x71, 0x00, 0xc0, 0x4f, 0xd8, 0xfd, 0xff}};
inline constexpr CLSID CLSID_MofCompiler = {
    0x6daf9757, 0x2e37, 0x11d2, {0xae, 0xc9, 0x00, 0xc0, 0x4f, 0xb6, 0x88, 0x20}};

class WbemLocator;
WINPORT_DEFINE_UUID(WbemLocator, 0x4590f811, 0x1d3a, 0x11d0, 0x89, 0x1f, 0x00, 0xaa, 0x00, 0x4b,
                    0x2e, 0x24);
class MofCompiler;
WINPORT_DEFINE_UUID(MofCompiler, 0x6daf9757, 0x2e37, 0x11d2, 0xae, 0xc9, 0x00, 0xc0, 0x4f, 0xb6,
                    0x88, 0x20);
