[playlist]
NumberOfEntries=4
File1=http://stream.example.net/jazz.aac
Title1=Jazz Café
Length1=-1
File2=Albums/Motörhead/Ace of Spades.flac
Title2=Motörhead - Ace of Spades
Length2=169
File3=/srv/music/Björk/Debut/Human Behaviour.mp3
Title3=Human Behaviour
Length3=252
File4=https://radio.example.com/live
Title4=Live €uro Hits
Length4=-1
Version=2
