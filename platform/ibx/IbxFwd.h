#pragma once
// Forward declarations of the Firebird client layer, for headers that only pass its objects on.

class TIBDatabase;
class TIBTransaction;
class TIBSQL;
class TIBQuery;
class TIBXSQLVAR;
class TIBSecurityService;
class EIBError;
class EIBInterBaseError;
class EIBClientError;
