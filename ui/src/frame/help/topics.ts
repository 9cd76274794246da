// The help texts shown by the tab pages' help buttons.

export interface HelpTopic {
  id: string;
  title: string;
  content: string;
  example?: string;
}

export const HELP_TOPICS: Readonly<Record<string, HelpTopic>> = Object.freeze({
  "what-is-modbus": {
    id: "what-is-modbus",
    title: "Wat is Modbus?",
    content: "Modbus is een communicatieprotocol uit 1979 waarmee apparaten data uitwisselen. Het is eenvoudig, betrouwbaar, en nog steeds de standaard in de industrie voor het uitlezen van energiemeters, frequentieregelaars, sensoren en andere apparatuur.",
  },
  "tcp-vs-rtu": {
    id: "tcp-vs-rtu",
    title: "TCP vs RTU",
    content: "TCP gaat via een netwerkverbinding (Ethernet/WiFi), RTU gaat via een seriële kabel (RS485). Dezelfde data, ander transport. TCP is makkelijker op te zetten (IP-adres + poort), RTU vereist de juiste seriële instellingen (baudrate, parity).",
  },
  "slave-id": {
    id: "slave-id",
    title: "Slave ID / Unit ID",
    content: "Elk apparaat op een Modbus bus heeft een uniek adres (1-247). Als je meerdere apparaten op dezelfde kabel hebt, gebruik je het adres om het juiste apparaat aan te spreken. Bij TCP met één apparaat is slave ID meestal 1.",
    example: "Slave ID 1 = eerste apparaat, Slave ID 2 = tweede, etc.",
  },
  "baud-rate": {
    id: "baud-rate",
    title: "Baudrate",
    content: "De snelheid van de seriële communicatie in bits per seconde. Beide kanten (jouw tool en het apparaat) moeten dezelfde snelheid gebruiken. 9600 is de meest voorkomende standaard.",
    example: "9600 baud = ~960 bytes/sec, 19200 = ~1920 bytes/sec",
  },
  "parity": {
    id: "parity",
    title: "Parity",
    content: "Een eenvoudige foutcontrole op elk verzonden byte. \"None\" (8N1) is het meest gebruikt. Als je communicatiefouten krijgt, probeer \"Even\" (8E1). Beide kanten moeten dezelfde instelling gebruiken.",
  },
  "com-port": {
    id: "com-port",
    title: "COM-poort",
    content: "De seriële poort op je computer. Als je een USB-RS485 adapter aansluit, verschijnt er een nieuwe COM-poort (bijv. COM3). Druk op de refresh knop als je adapter net aangesloten hebt.",
  },
  "function-codes": {
    id: "function-codes",
    title: "Function Codes",
    content: "Een function code vertelt het apparaat WAT je wilt doen. FC03 en FC04 lezen data, FC05 en FC06 schrijven enkele waarden, FC15 en FC16 schrijven meerdere waarden. De meeste meetdata zit in Holding Registers (FC03) of Input Registers (FC04).",
    example: "FC03 = Read Holding, FC04 = Read Input, FC06 = Write Single Register",
  },
  "register-types": {
    id: "register-types",
    title: "Registertypen",
    content: "Modbus heeft 4 typen: Coils (aan/uit, lezen+schrijven), Discrete Inputs (aan/uit, alleen lezen), Holding Registers (16-bit, lezen+schrijven), Input Registers (16-bit, alleen lezen).",
  },
  "addressing": {
    id: "addressing",
    title: "Adressering (0-based vs 1-based)",
    content: "Er zijn twee manieren om registeradressen te schrijven. In het protocol is het eerste adres 0. In veel documentatie is het eerste adres 1 (of 30001/40001). Dit veroorzaakt de beruchte \"off by one\" fout. Controleer altijd welke conventie je apparaat-documentatie gebruikt.",
    example: "Protocol adres 0 = Data model adres 40001 (Holding Register)",
  },
  "data-types": {
    id: "data-types",
    title: "Datatypes",
    content: "Een Modbus register is 16 bits (2 bytes). Dat is genoeg voor een geheel getal tot 65535. Voor grotere getallen of decimalen worden twee registers gecombineerd tot 32 bits (float32 of int32).",
    example: "UInt16: 0-65535 | Int16: -32768 tot 32767 | Float32: decimale waarden",
  },
  "byte-order": {
    id: "byte-order",
    title: "Byte-volgorde (Endianness)",
    content: "Als twee registers samen een 32-bit waarde vormen, moet je weten in welke volgorde de bytes staan. AB CD (Big Endian) is het meest voorkomend, maar sommige fabrikanten gebruiken CD AB of andere varianten. De Byte Order Visualizer toont alle opties zodat je snel ziet welke klopt.",
    example: "ABCD = Big Endian | CDAB = Word swap | BADC = Byte swap | DCBA = Little Endian",
  },
  "float32": {
    id: "float32",
    title: "Float32 (IEEE 754)",
    content: "Een decimaal getal opgeslagen in 32 bits (2 Modbus registers). Wordt gebruikt voor meetwaarden zoals spanning (230.4V), stroom (12.5A), en temperatuur (21.3°C).",
    example: "Register 0x4366 0x0000 = 230.0 (ABCD byte order)",
  },
  "crc": {
    id: "crc",
    title: "CRC (Cyclic Redundancy Check)",
    content: "Een foutcontrole die aan het einde van elk RTU bericht zit. Als de CRC niet klopt, is het bericht beschadigd onderweg. De tool berekent en controleert dit automatisch.",
  },
  "exception-01": {
    id: "exception-01",
    title: "Exception 01: Illegal Function",
    content: "Het apparaat herkent de gevraagde function code niet. Probeer een andere FC (bijv. FC04 in plaats van FC03). Niet elk apparaat ondersteunt elke function code.",
  },
  "exception-02": {
    id: "exception-02",
    title: "Exception 02: Illegal Data Address",
    content: "Het register op dit adres bestaat niet op dit apparaat. Controleer of je het juiste adres gebruikt en of er geen off-by-one fout is (protocol adres 0 vs documentatie adres 1).",
  },
  "exception-03": {
    id: "exception-03",
    title: "Exception 03: Illegal Data Value",
    content: "De waarde die je probeert te schrijven is ongeldig voor dit register. Controleer de apparaat-documentatie voor toegestane waarden en bereiken.",
  },
  "exception-04": {
    id: "exception-04",
    title: "Exception 04: Server Device Failure",
    content: "Er is een interne fout opgetreden in het apparaat. Dit is meestal een probleem met het apparaat zelf, niet met je verbinding. Probeer het apparaat te herstarten.",
  },
  "timeout": {
    id: "timeout",
    title: "Timeout (geen antwoord)",
    content: "Het apparaat reageert niet. Mogelijke oorzaken: verkeerd IP/slave ID, apparaat niet aangesloten, verkeerde baudrate/parity, kabel los, of terminatieweerstand ontbreekt op de RS485 bus.",
  },
  "crc-error": {
    id: "crc-error",
    title: "CRC Fout",
    content: "Het ontvangen bericht is beschadigd. Mogelijke oorzaken: verkeerde baudrate/parity, storingen op de kabel, kabel te lang, of ontbrekende terminatieweerstand.",
  },
  "poll-interval": {
    id: "poll-interval",
    title: "Poll Interval",
    content: "Hoe vaak de registers automatisch opnieuw gelezen worden. Een sneller interval geeft meer updates, maar belast het apparaat en de bus meer. Voor de meeste energiemeters is 1-2 seconden voldoende.",
  },
  "templates": {
    id: "templates",
    title: "Templates",
    content: "Een template is een voorgedefinieerde registerkaart voor een specifiek apparaat. In plaats van handmatig elk register op te zoeken in de handleiding, kun je een template laden dat automatisch weet welke registers het apparaat heeft, wat ze betekenen, en welk datatype ze gebruiken.",
  },
  "byte-order-template": {
    id: "byte-order-template",
    title: "Byte Order in Template",
    content: "De byte-volgorde bepaalt hoe 32-bit waarden gelezen worden. Dit verschilt per fabrikant. Eastron gebruikt ABCD (Big Endian), sommige andere fabrikanten gebruiken CDAB (Little Endian word swap).",
  },
  "scale-factor": {
    id: "scale-factor",
    title: "Schaalfactor",
    content: "Sommige apparaten sturen waarden die vermenigvuldigd moeten worden. Bijvoorbeeld: een register geeft '2304' terug, met schaalfactor 0.1 wordt dat 230.4 Volt.",
    example: "Raw: 2304 × schaal 0.1 = 230.4V",
  },
  "write-warning": {
    id: "write-warning",
    title: "Schrijven naar Registers",
    content: "Let op: schrijven naar Modbus registers verandert de instelling of het gedrag van het apparaat. Controleer altijd in de apparaat-documentatie welke registers veilig beschrijfbaar zijn. Sommige registers zijn read-only en geven een exception bij schrijfpogingen.",
  },
  "register-scanner": {
    id: "register-scanner",
    title: "Hoe werkt de Register Scanner?",
    content: "De scanner leest alle registers in een bepaald bereik om te ontdekken welke data je apparaat heeft. Hij leest in groepen (batches) van bijv. 100 registers tegelijk — dat is veel sneller dan één voor één. Als een groep een foutmelding geeft (omdat sommige registers niet bestaan), probeert de scanner automatisch elk register in die groep individueel. Zo vindt hij ook losse registers die tussen lege adressen zitten, zonder dat er data verloren gaat.",
    example: "Batch [0-99] faalt → scanner test 0, 1, 2... apart → vindt registers 0-9, slaat 10 over, vindt 11-15, etc.",
  },
  "ascii": {
    id: "ascii",
    title: "Modbus ASCII",
    content: "Modbus ASCII is langzamer dan RTU maar makkelijker handmatig te debuggen met een gewone serial monitor. Berichten zijn in leesbare hex tekst met ':' aan het begin en CR/LF aan het einde. Gebruikt LRC checksum in plaats van CRC.",
  },
});

/** The topic stored under exactly this id, or undefined. */
export function getHelpTopic(id: string): HelpTopic | undefined {
  return Object.prototype.hasOwnProperty.call(HELP_TOPICS, id) ? HELP_TOPICS[id] : undefined;
}
