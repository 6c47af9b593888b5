uniform sampler2D texA;
uniform float shot;
uniform float thermal;
uniform sampler2D noise;
uniform vec2 noiseSize;
uniform vec2 noiseDelta;

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    float u = texture2D(noise, gl_FragCoord.xy / noiseSize + noiseDelta).r;
    float l = luminance(c.rgb);
    float sigma = sqrt(l) * shot + thermal;
    float n = invNormalCdf(u) * sigma;
    gl_FragColor = toTarget(vec4(max(vec3(0.0), c.rgb + n), c.a));
}
